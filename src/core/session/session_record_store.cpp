/*
 * Moves sign-in records between typed values and the named entries of secure storage. A JSON read
 * fetches the entry's text and passes it to the session_records parsers; a write dumps the whole
 * value over the entry. Flags skip JSON and are stored as plain text. AuthSessionStore adds the
 * session generation on top: save and clear advance it before touching storage, so a token
 * replacement still waiting for its read can tell that the session was changed meanwhile.
 */
#include "core/session/session_record_store.h"

#include "foundation/json/json.h"

namespace navira {

namespace sr = session_records;

namespace {

const char *flagEntry(SessionRecordStore::Flag flag)
{
    // The switch has no default, so compilers that check enum switches can point out a new flag
    // without an entry; the return below it serves only values outside the enum.
    switch (flag) {
        case SessionRecordStore::Flag::DeviceRevoked:
            return sr::kDeviceRevokedFlag;
        case SessionRecordStore::Flag::OnlineSignInRequired:
            return sr::kOnlineSignInRequiredFlag;
    }
    return sr::kOnlineSignInRequiredFlag;
}

}  // namespace

SessionRecordStore::SessionRecordStore(std::shared_ptr<platform::SecureStorage> storage)
    : m_storage(std::move(storage))
{}

QCoro::Task<std::optional<std::string>> SessionRecordStore::readEntry(const char *entry)
{
    std::optional<std::string> stored = co_await m_storage->read(entry);
    // Empty text becomes none here, so the parsers, which throw on text that is not JSON, are
    // never handed an empty string.
    if (stored && stored->empty())
        stored.reset();
    co_return stored;
}

QCoro::Task<> SessionRecordStore::writeEntry(const char *entry, Json value)
{
    co_await m_storage->write(entry, json::dump(value));
}

QCoro::Task<std::optional<AuthSession>> SessionRecordStore::readSession()
{
    const auto stored = co_await readEntry(sr::kSessionEntry);
    // None has two sources: no stored text, or JSON that is not an object. Text that is not JSON
    // throws instead.
    co_return stored ? sr::readSession(*stored) : std::nullopt;
}

QCoro::Task<> SessionRecordStore::writeSession(AuthSession session)
{
    co_await writeEntry(sr::kSessionEntry, sr::toJson(session));
}

QCoro::Task<> SessionRecordStore::clearSession()
{
    co_await m_storage->remove(sr::kSessionEntry);
}

QCoro::Task<std::optional<WorkstationSetup>> SessionRecordStore::readSetup()
{
    const auto stored = co_await readEntry(sr::kSetupEntry);
    if (!stored)
        co_return std::nullopt;
    co_return sr::readSetup(*stored);
}

QCoro::Task<> SessionRecordStore::writeSetup(WorkstationSetup setup)
{
    co_await writeEntry(sr::kSetupEntry, sr::toJson(setup));
}

QCoro::Task<> SessionRecordStore::clearSetup()
{
    co_await m_storage->remove(sr::kSetupEntry);
}

QCoro::Task<std::vector<OfflineUserCredential>> SessionRecordStore::readOfflineUsers()
{
    const auto stored = co_await readEntry(sr::kOfflineUsersEntry);
    if (!stored)
        co_return std::vector<OfflineUserCredential>{};
    co_return sr::readOfflineUsers(*stored);
}

QCoro::Task<> SessionRecordStore::writeOfflineUsers(std::vector<OfflineUserCredential> accounts)
{
    co_await writeEntry(sr::kOfflineUsersEntry, sr::toJson(accounts));
}

QCoro::Task<> SessionRecordStore::clearOfflineUsers()
{
    // The lockout counters are keyed by the ids of these accounts, so they go with the list. The
    // list goes first: if its removal throws, the accounts keep their counters.
    co_await m_storage->remove(sr::kOfflineUsersEntry);
    co_await m_storage->remove(sr::kOfflineLockoutEntry);
}

QCoro::Task<std::optional<Json>> SessionRecordStore::readOfflineUserObjects()
{
    const auto stored = co_await readEntry(sr::kOfflineUsersEntry);
    if (!stored)
        co_return std::nullopt;
    co_return sr::readOfflineUserObjects(*stored);
}

QCoro::Task<> SessionRecordStore::writeOfflineUserObjects(Json objects)
{
    // Nothing checks the shape here: `objects` must be a JSON array, or the next read of the
    // offline users throws.
    co_await writeEntry(sr::kOfflineUsersEntry, std::move(objects));
}

QCoro::Task<PinLockoutSnapshot> SessionRecordStore::readPinLockout()
{
    const auto stored = co_await readEntry(sr::kPinLockoutEntry);
    if (!stored)
        co_return PinLockoutSnapshot{};
    co_return sr::readPinLockout(*stored);
}

QCoro::Task<> SessionRecordStore::writePinLockout(PinLockoutSnapshot snapshot)
{
    co_await writeEntry(sr::kPinLockoutEntry, sr::toJson(snapshot));
}

QCoro::Task<> SessionRecordStore::clearPinLockout()
{
    co_await m_storage->remove(sr::kPinLockoutEntry);
}

QCoro::Task<TimeSeen> SessionRecordStore::readTimeSeen()
{
    const auto stored = co_await readEntry(sr::kTimeSeenEntry);
    if (!stored)
        co_return TimeSeen{};
    // Unlike the other JSON records, text that does not parse gives the empty value and no
    // exception.
    const std::optional<Json> value = json::tryParse(*stored);
    co_return value ? sr::readTimeSeen(*value) : TimeSeen{};
}

QCoro::Task<> SessionRecordStore::writeTimeSeen(TimeSeen seen)
{
    co_await writeEntry(sr::kTimeSeenEntry, sr::toJson(seen));
}

QCoro::Task<std::map<QString, PinLockoutSnapshot>> SessionRecordStore::readOfflineLockouts()
{
    const auto stored = co_await readEntry(sr::kOfflineLockoutEntry);
    if (!stored)
        co_return std::map<QString, PinLockoutSnapshot>{};
    co_return sr::readOfflineLockouts(*stored);
}

QCoro::Task<> SessionRecordStore::writeOfflineLockouts(
    std::map<QString, PinLockoutSnapshot> lockouts)
{
    // An empty map deletes the entry instead of storing an empty object; both read back as no
    // lockouts.
    if (lockouts.empty())
        co_await m_storage->remove(sr::kOfflineLockoutEntry);
    else
        co_await writeEntry(sr::kOfflineLockoutEntry, sr::toJson(lockouts));
}

QCoro::Task<bool> SessionRecordStore::readFlag(Flag flag)
{
    const auto stored = co_await m_storage->read(flagEntry(flag));
    // The match is exact: "True" or "1" reads as not set. Empty text cannot match either, so
    // readEntry is not needed.
    co_return stored &&*stored == sr::kFlagSet;
}

QCoro::Task<> SessionRecordStore::setFlag(Flag flag)
{
    co_await m_storage->write(flagEntry(flag), sr::kFlagSet);
}

QCoro::Task<> SessionRecordStore::clearFlag(Flag flag)
{
    co_await m_storage->remove(flagEntry(flag));
}

AuthSessionStore::AuthSessionStore(std::shared_ptr<platform::SecureStorage> storage)
    : m_records(std::move(storage))
{}

QCoro::Task<std::optional<AuthSession>> AuthSessionStore::read()
{
    co_return co_await m_records.readSession();
}

QCoro::Task<> AuthSessionStore::save(AuthSession session)
{
    // Advanced before the write suspends, so a replaceTokensIf that took the old generation and is
    // still reading gives up instead of overwriting this session.
    nextSessionGeneration();
    co_await m_records.writeSession(std::move(session));
}

QCoro::Task<> AuthSessionStore::clear()
{
    nextSessionGeneration();
    co_await m_records.clearSession();
}

QCoro::Task<std::optional<SessionTokens>> AuthSessionStore::readTokens()
{
    const auto session = co_await m_records.readSession();
    if (!session || session->accessToken.isEmpty())
        co_return std::nullopt;
    co_return session->tokens();
}

QCoro::Task<bool> AuthSessionStore::replaceTokensIf(QString sentRefreshToken, SessionTokens tokens)
{
    // Taken before the first suspension; taken after the read, it would already include a save or
    // clear that ran meanwhile and the comparison below would miss it.
    const quint64 generation = sessionGeneration();
    const auto stored = co_await m_records.readSession();
    // Example: a refresh sent with token A comes back after a sign-in stored token B. B differs
    // from A, so nothing is written and the caller gets false. The generation covers a save or
    // clear that began during the read, when `stored` may still hold the old session.
    if (!stored || stored->refreshToken != sentRefreshToken || generation != sessionGeneration())
        co_return false;
    // Named, not a temporary of the awaited call: GCC destroys such temporaries twice.
    AuthSession session = stored->withTokens(tokens);
    co_await m_records.writeSession(std::move(session));
    co_return true;
}

QCoro::Task<void> AuthSessionStore::endSession()
{
    // Going through clear() also advances the generation, which removing the entry directly would
    // not do.
    co_await clear();
}

}  // namespace navira
