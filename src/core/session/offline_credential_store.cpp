/*
 * Drops a user's saved account once its token version no longer matches, working on the raw stored
 * JSON and writing back what is left in its old order.
 */
#include "core/session/offline_credential_store.h"

namespace navira {

OfflineCredentialStore::OfflineCredentialStore(std::shared_ptr<platform::SecureStorage> storage)
    : m_records(std::move(storage))
{}

QCoro::Task<bool> OfflineCredentialStore::invalidate(QString userId, qint64 tokenVersion)
{
    const auto stored = co_await m_records.readOfflineUserObjects();
    if (!stored)
        co_return false;
    const std::string id = json::utf8(userId);
    Json kept = Json::array();
    bool removed = false;
    // For a user saved with version 3, a call with 3 keeps the entry and a call with 4 removes it.
    // A version that is missing or not an integer also counts as stale. Entries of other users, or
    // without an id, are kept whatever their version.
    for (const Json &account : *stored) {
        const auto storedId = account.find("id");
        const auto version = account.find("token_version");
        const bool sameUser = storedId != account.end() && *storedId == id;
        const bool current = version != account.end() && version->is_number_integer()
                             && version->get<qint64>() == tokenVersion;
        if (sameUser && !current) {
            removed = true;
            continue;
        }
        kept.push_back(account);
    }
    if (removed)
        co_await m_records.writeOfflineUserObjects(std::move(kept));
    co_return removed;
}

}  // namespace navira
