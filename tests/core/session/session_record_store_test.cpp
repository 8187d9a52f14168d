/*
 * Checks how session, setup, offline account, PIN lockout and flag records are written to secret
 * storage and read back. Two stores work over the same fake platform channels, and tests either go
 * through them or plant raw text in the fake to imitate damaged entries. Reading has three
 * outcomes: a value, a default or absence, or an exception that leaves the entry in place. Which
 * one applies to odd input differs between records, so the tables spell it out for each. Later
 * tests cover token renewal, storage failures and the provider wiring.
 */
#include "core/session/session_record_store.h"
#include "core/config/secret_store.h"
#include "core/session/session_providers.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using platform::PlatformError;
using Flag = SessionRecordStore::Flag;
namespace sr = session_records;

class SessionRecordStoreTest : public ::testing::Test
{
public:
    template<typename T>
    static T await(QCoro::Task<T> task)
    {
        return testing::waitForTask(std::move(task));
    }
    // Writes straight into the fake storage, bypassing the stores, so a test can plant text that
    // they would not write themselves.
    void store(const char *entry, std::string value) { fakes.values[entry] = std::move(value); }
    // Reads the entry through the layer; none when the read fails, with the failure's field.
    template<typename Read>
    auto readOrFailure(Read read, std::string *failedField)
    {
        using T = decltype(await(read()));
        // Only a damaged record is turned into an empty result; a platform failure or other
        // exception still escapes and fails the test.
        try {
            return std::optional<T>(await(read()));
        } catch (const StoredRecordException &error) {
            *failedField = error.field();
            return std::optional<T>();
        }
    }

    // Must be declared before the members below, because their initializers take it and members
    // are built in declaration order.
    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage fakes{channels};
    SessionRecordStore records{createSecretStore(channels)};
    AuthSessionStore sessions{createSecretStore(channels)};
};

// Refresh expiry and active location stay unset, so saving this session also shows how missing
// values are written: as null, with the key kept.
AuthSession sampleSession()
{
    AuthSession session;
    session.accessToken = "acc";
    session.refreshToken = "ref";
    session.accessExpiresAt = "2026-03-01T08:30:00Z";
    session.activeClinicId = "clinic-1";
    session.userTimezone = "Asia/Dubai";
    return session;
}

TEST_F(SessionRecordStoreTest, SessionIsWrittenWithEveryKeyInOrder)
{
    await(sessions.save(sampleSession()));
    // The text is compared literally, so a renamed key, a changed order or a dropped null fails
    // here even if reading back would still work.
    EXPECT_EQ(
        fakes.values.at(sr::kSessionEntry),
        R"({"access_token":"acc","refresh_token":"ref","access_expires_at":"2026-03-01T08:30:00Z",)"
        R"("refresh_expires_at":null,"active_clinic_id":"clinic-1","active_location_id":null,)"
        R"("user_timezone":"Asia/Dubai"})");
    EXPECT_EQ(await(sessions.read()), sampleSession());
    await(sessions.clear());
    EXPECT_FALSE(fakes.values.contains(sr::kSessionEntry));
    EXPECT_EQ(await(sessions.read()), std::nullopt);
}

TEST_F(SessionRecordStoreTest, SessionReads)
{
    struct Case
    {
        const char *stored;  // nullptr: absent
        bool present;
        const char *failedField;  // nullptr: the read succeeds
        const char *accessToken;
        const char *timezone;
    };
    // An absent entry, empty text and valid JSON that is not an object all mean no session. An
    // empty object is a session, with the time zone falling back to Asia/Tehran, as it does for
    // null. Broken JSON fails with an empty field name, while a value of the wrong type fails with
    // the name of its field.
    const Case cases[] = {
        {nullptr, false, nullptr, "", ""},
        {"", false, nullptr, "", ""},
        {"[1,2]", false, nullptr, "", ""},
        {"\"text\"", false, nullptr, "", ""},
        {"{}", true, nullptr, "", "Asia/Tehran"},
        {R"({"access_token":"a","user_timezone":null})", true, nullptr, "a", "Asia/Tehran"},
        {R"({"access_token":"a","extra":{"x":1}})", true, nullptr, "a", "Asia/Tehran"},
        {R"({"access_token":null,"user_timezone":"UTC"})", true, nullptr, "", "UTC"},
        {"{not json", false, "", "", ""},
        {R"({"access_token":5})", false, "access_token", "", ""},
        {R"({"access_expires_at":true})", false, "access_expires_at", "", ""},
        {R"({"user_timezone":[]})", false, "user_timezone", "", ""},
    };
    for (const Case &c : cases) {
        // Without this the absent case would depend on what an earlier row left behind.
        fakes.values.clear();
        if (c.stored)
            store(sr::kSessionEntry, c.stored);
        // Starts as a value no row expects, because an empty field name is itself a real outcome,
        // the one for broken JSON.
        std::string failed = "-";
        // The result is an optional inside an optional: the outer one is empty when the read
        // failed, the inner one when it succeeded but found no session.
        const auto read = readOrFailure([&] { return sessions.read(); }, &failed);
        const std::string label = c.stored ? c.stored : "(absent)";
        if (c.failedField) {
            EXPECT_FALSE(read.has_value()) << label;
            EXPECT_EQ(failed, c.failedField) << label;
            // Damage must not erase the entry, so the raw text is compared after the failed read.
            EXPECT_EQ(fakes.values.at(sr::kSessionEntry), c.stored) << "a damaged entry is kept";
            continue;
        }
        ASSERT_TRUE(read.has_value()) << label;
        EXPECT_EQ(read->has_value(), c.present) << label;
        if (*read) {
            EXPECT_EQ((*read)->accessToken, c.accessToken) << label;
            EXPECT_EQ((*read)->userTimezone, c.timezone) << label;
        }
    }
}

TEST_F(SessionRecordStoreTest, TokensAreReadAndReplacedKeepingTheRest)
{
    EXPECT_EQ(await(sessions.readTokens()), std::nullopt);
    store(sr::kSessionEntry, R"({"refresh_token":"r"})");
    EXPECT_EQ(await(sessions.readTokens()), std::nullopt) << "no access token, no usable session";

    await(sessions.save(sampleSession()));
    EXPECT_EQ(await(sessions.readTokens()),
              (SessionTokens{"acc", "ref", QString("2026-03-01T08:30:00Z"), std::nullopt}));

    const SessionTokens fresh{
        "acc2", "ref2", QString("2026-03-02T00:00:00Z"), QString("2026-04-01T00:00:00Z")};
    // The first argument must equal the stored refresh token. A renewal that began under one
    // session therefore cannot overwrite the tokens of another that has replaced it.
    EXPECT_FALSE(await(sessions.replaceTokensIf("ref-of-another-session", fresh)));
    EXPECT_EQ(await(sessions.readTokens())->accessToken, "acc") << "another session's refresh";
    EXPECT_TRUE(await(sessions.replaceTokensIf("ref", fresh)));
    const AuthSession saved = *await(sessions.read());
    EXPECT_EQ(saved.tokens(), fresh);
    // Renewal touches only the four token values; clinic and time zone come from the session
    // already stored.
    EXPECT_EQ(saved.activeClinicId, std::optional<QString>("clinic-1"));
    EXPECT_EQ(saved.userTimezone, "Asia/Dubai");

    // Only fields set in the changes are replaced, so setting the location leaves the tokens and
    // the clinic as they were.
    AuthSession::Changes changes;
    changes.activeLocationId = QString("loc");
    const AuthSession copied = saved.copyWith(changes);
    EXPECT_EQ(copied.tokens(), fresh);
    EXPECT_EQ(copied.activeLocationId, std::optional<QString>("loc"));
    EXPECT_EQ(copied.activeClinicId, saved.activeClinicId);
}

TEST_F(SessionRecordStoreTest, ARenewalNeverMakesASessionAndSignInsAndOutsCount)
{
    // The generation lets a caller notice that the session changed while it was waiting. Saving
    // and ending a session raise it, while renewing tokens leaves it alone.
    const quint64 first = sessions.sessionGeneration();
    // Nothing is stored yet, so there is no refresh token to match and the call must report false
    // without writing.
    EXPECT_FALSE(await(sessions.replaceTokensIf("ref", SessionTokens{"a", "r", {}, {}})));
    EXPECT_EQ(await(sessions.read()), std::nullopt) << "a renewal after a sign-out made a session";

    await(sessions.save(sampleSession()));
    EXPECT_GT(sessions.sessionGeneration(), first);
    const quint64 signedIn = sessions.sessionGeneration();
    EXPECT_TRUE(await(sessions.replaceTokensIf("ref", SessionTokens{"a", "r", {}, {}})));
    EXPECT_EQ(sessions.sessionGeneration(), signedIn) << "a renewal is the same session";
    await(sessions.endSession());
    EXPECT_GT(sessions.sessionGeneration(), signedIn);
}

TEST_F(SessionRecordStoreTest, SetupReads)
{
    EXPECT_EQ(await(records.readSetup()), std::nullopt);
    // Empty text counts as no setup, the same as a missing entry.
    store(sr::kSetupEntry, "");
    EXPECT_EQ(await(records.readSetup()), std::nullopt);

    const WorkstationSetup setup{"c", "Clinic", "l", "Branch", "salt.hash", "owner"};
    await(records.writeSetup(setup));
    EXPECT_EQ(fakes.values.at(sr::kSetupEntry),
              R"({"clinic_id":"c","clinic_name":"Clinic","location_id":"l",)"
              R"("location_name":"Branch","pin_hash":"salt.hash","owner_user_id":"owner"})");
    EXPECT_EQ(await(records.readSetup()), setup);

    // Every field missing in turn reads as empty text; extra keys are ignored.
    const char *fields[]
        = {"clinic_id", "clinic_name", "location_id", "location_name", "pin_hash", "owner_user_id"};
    for (const char *field : fields) {
        // Starts from a complete record and removes one key, so the empty text read back can only
        // come from that missing key.
        auto object = sr::toJson(setup);
        object.erase(field);
        object["unknown"] = 1;
        store(sr::kSetupEntry, object.dump());
        const auto read = await(records.readSetup());
        ASSERT_TRUE(read) << field;
        EXPECT_EQ(sr::toJson(*read)[field], "") << field;
    }

    // Stricter than the session read: an array or a bare text here is damage and throws, where a
    // stored session of that shape reads as absent.
    for (const char *damaged : {"[]", "\"x\"", "{oops", R"({"pin_hash":12})"}) {
        store(sr::kSetupEntry, damaged);
        EXPECT_THROW(await(records.readSetup()), StoredRecordException) << damaged;
        EXPECT_EQ(fakes.values.at(sr::kSetupEntry), damaged);
    }
    await(records.clearSetup());
    EXPECT_FALSE(fakes.values.contains(sr::kSetupEntry));
}

TEST_F(SessionRecordStoreTest, OfflineAccountReads)
{
    EXPECT_TRUE(await(records.readOfflineUsers()).empty());
    const std::vector<OfflineUserCredential> accounts{
        {"u2", "Sara", "+989121111111", "s.h", "2026-03-01T08:30:00.000Z", 3},
        {"u1", "Reza", "reza@clinic.example", "s2.h2", "2026-02-01T08:30:00.000Z", 1}};
    await(records.writeOfflineUsers(accounts));
    // The first 39 characters are enough to pin the key order, with token_version ahead of id,
    // without repeating the whole list.
    EXPECT_EQ(fakes.values.at(sr::kOfflineUsersEntry).substr(0, 39),
              R"([{"token_version":3,"id":"u2","display_)");
    EXPECT_EQ(await(records.readOfflineUsers()), accounts);

    // Elements that are not objects are skipped, so 7, "x" and null vanish and two accounts
    // remain. Missing fields take defaults, which makes the empty object a default credential
    // rather than an error.
    store(sr::kOfflineUsersEntry, R"([7,"x",{"id":"u9","extra":true},null,{}])");
    const auto read = await(records.readOfflineUsers());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].id, "u9");
    EXPECT_EQ(read[0].tokenVersion, 0);
    EXPECT_EQ(read[0].passwordHash, "");
    EXPECT_EQ(read[1], OfflineUserCredential{});

    // A non-list, broken JSON or one field of the wrong type fails the whole read. The version
    // must be a JSON integer, so both "1" and 1.0 are refused.
    for (const char *damaged : {"{}",
                                "{oops",
                                R"([{"token_version":"1"}])",
                                R"([{"token_version":1.0}])",
                                R"([{"display_name":false}])"}) {
        store(sr::kOfflineUsersEntry, damaged);
        EXPECT_THROW(await(records.readOfflineUsers()), StoredRecordException) << damaged;
    }
    await(records.clearOfflineUsers());
    EXPECT_TRUE(await(records.readOfflineUsers()).empty());
}

TEST_F(SessionRecordStoreTest, PinLockoutReads)
{
    const Instant blocked = Instant::parseIso(u"2026-03-01T08:30:30.000Z").value();
    struct Case
    {
        const char *stored;
        PinLockoutSnapshot expected;
    };
    // Unusable times read as no block, and only a JSON true sets the reset flag, not "true" or 1.
    // The offset row gives 12:00:30+03:30, which is 08:30:30Z and so equals the block time above.
    // If either count is negative, the result is 0 attempts, 6 total failures, no block time and a
    // required online reset, whatever the other count says.
    const Case cases[] = {
        {"", {}},
        {"{}", {}},
        {"[1]", {}},
        {R"({"failed_attempts":2,"total_failures":7,"blocked_until":"2026-03-01T08:30:30.000Z",)"
         R"("requires_online_reset":true})",
         {2, 7, blocked, true}},
        {R"({"failed_attempts":null,"blocked_until":""})", {}},
        {R"({"blocked_until":"soon","requires_online_reset":"true"})", {}},
        {R"({"blocked_until":1234,"requires_online_reset":1})", {}},
        {R"({"blocked_until":"2026-03-01T12:00:30.000+03:30"})", {0, 0, blocked, false}},
        // A negative count is damage, never a lockout switched off.
        {R"({"failed_attempts":-1000000,"total_failures":0})", {0, 6, std::nullopt, true}},
        {R"({"failed_attempts":0,"total_failures":-1})", {0, 6, std::nullopt, true}},
    };
    for (const Case &c : cases) {
        store(sr::kPinLockoutEntry, c.stored);
        EXPECT_EQ(await(records.readPinLockout()), c.expected) << c.stored;
    }
    // Counts of the wrong type throw instead of falling back to zero, since a silent zero would
    // forget earlier failures.
    for (const char *damaged :
         {"{oops", R"({"failed_attempts":"2"})", R"({"total_failures":1.5})"}) {
        store(sr::kPinLockoutEntry, damaged);
        EXPECT_THROW(await(records.readPinLockout()), StoredRecordException) << damaged;
    }
}

TEST_F(SessionRecordStoreTest, PinLockoutSurvivesARestartToTheMicrosecond)
{
    // The fraction has six digits so that a write rounded to milliseconds would fail the
    // comparison.
    const Instant until = Instant::parseIso(u"2026-03-01T08:30:30.123456Z").value();
    await(records.writePinLockout({3, 5, until, false}));
    EXPECT_EQ(
        fakes.values.at(sr::kPinLockoutEntry),
        R"({"failed_attempts":3,"total_failures":5,"blocked_until":"2026-03-01T08:30:30.123456Z",)"
        R"("requires_online_reset":false})");
    // A second store over the same channels has seen none of the earlier calls, so what it reads
    // must come from storage and not from memory.
    SessionRecordStore restarted(createSecretStore(channels));
    EXPECT_EQ(await(restarted.readPinLockout()), (PinLockoutSnapshot{3, 5, until, false}));
    await(restarted.clearPinLockout());
    EXPECT_EQ(await(records.readPinLockout()), PinLockoutSnapshot{});
}

TEST_F(SessionRecordStoreTest, FlagsAreSetOnlyByTheExactText)
{
    for (const Flag flag : {Flag::DeviceRevoked, Flag::OnlineSignInRequired}) {
        EXPECT_FALSE(await(records.readFlag(flag)));
        await(records.setFlag(flag));
        EXPECT_TRUE(await(records.readFlag(flag)));
        await(records.clearFlag(flag));
        EXPECT_FALSE(await(records.readFlag(flag)));
    }
    // Clearing removes the entry instead of writing another value, so nothing is left after both
    // flags have been set and cleared.
    EXPECT_TRUE(fakes.values.empty());
    // Only the lowercase text "true" counts, with no trimming or case folding; anything else reads
    // as not set.
    for (const char *other : {"TRUE", "1", " true", "", "yes"}) {
        store(sr::kDeviceRevokedFlag, other);
        EXPECT_FALSE(await(records.readFlag(Flag::DeviceRevoked))) << other;
    }
    await(records.setFlag(Flag::OnlineSignInRequired));
    EXPECT_EQ(fakes.values.at(sr::kOnlineSignInRequiredFlag), "true");
}

TEST_F(SessionRecordStoreTest, StoreFailuresPassThroughAndAFailedWriteKeepsTheOldValue)
{
    await(sessions.save(sampleSession()));
    const std::string before = fakes.values.at(sr::kSessionEntry);
    // Makes the storage call of the next save fail. The error must arrive as PlatformError, not as
    // a damaged record, so callers can tell unavailable storage from bad content.
    fakes.failNextCall("storage_error");
    EXPECT_THROW(await(sessions.save(AuthSession{})), PlatformError);
    EXPECT_EQ(fakes.values.at(sr::kSessionEntry), before);
    // Armed again for the read: a failure there must not be mistaken for a flag that is not set.
    fakes.failNextCall("storage_error");
    EXPECT_THROW(await(records.readFlag(Flag::DeviceRevoked)), PlatformError);
}

TEST_F(SessionRecordStoreTest, TheProviderMakesAStoreOverTheFactory)
{
    state::ProviderContainer container;
    // The override has to come before the store is read from the container, so that the store is
    // built over this fixture's channels. Reading the saved session back through the fixture's own
    // store proves that both use the same storage.
    container.overrideWithValue(platformChannelsProvider, &channels);
    const auto store = container.read(authSessionStoreProvider);
    await(store->save(sampleSession()));
    EXPECT_EQ(await(sessions.read()), sampleSession());
}

}  // namespace
}  // namespace navira
