/*
 * Pins down how LocalDbKeyStore creates, opens, migrates and deletes the passphrase of the local
 * database. The passphrase is sealed in an envelope file, and the secret that opens it lies in
 * secure storage, so a usable key needs both halves. The tests arrange or damage the halves
 * directly, through the fake storage's map and the folder, run the store, then look at both places
 * again. Two codes are kept apart: kEnvelopeIncomplete for an absent half, kTampered for present
 * material that does not verify. An older plain passphrase with a matching checksum is moved over
 * to the sealed form.
 */
#include "core/db/local_db_key_store.h"
#include "core/db/local_database_security_exception.h"
#include "foundation/platform/platform_error.h"
#include "foundation/platform/secure_storage.h"
#include "foundation/time/clock.h"
#include "key_material.h"
#include "support/database/temp_folder.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace navira::db {
namespace {

// Entries of secure storage. The secret belongs with the envelope file and the older passphrase
// with its checksum; the creation time has no partner, and a key opens without it.
constexpr const char *kSecret = LocalDbKeyStore::kSealSecretEntry;
constexpr const char *kCreatedAt = LocalDbKeyStore::kCreatedAtEntry;
constexpr const char *kLegacyKey = LocalDbKeyStore::kLegacyKeyEntry;
constexpr const char *kLegacyChecksum = LocalDbKeyStore::kLegacyChecksumEntry;

// Runs the real store on a fake secure storage, a temporary folder and a clock that moves only
// when told. GoogleTest builds a new fixture for each TEST_F, so a test starts without key
// material, but the cases looped over inside one test share it and must reset it themselves.
class KeyStoreTest : public ::testing::Test
{
public:
    QString sealedKey() { return navira::testing::waitForTask(store.getOrCreateSealedKey()); }

    // The code of the security exception the call raises; "" when it raises none.
    QString failureCode()
    {
        // Only the security exception is turned into a code. Another exception type leaves this
        // method and fails the test, so a storage error cannot pass for a tampered or incomplete
        // key.
        try {
            sealedKey();
        } catch (const LocalDatabaseSecurityException &error) {
            return error.code();
        }
        return {};
    }

    QString envelopePath() const
    {
        return folder.filePath(QString::fromLatin1(LocalDbKeyStore::kEnvelopeFileName));
    }
    bool envelopeExists() const { return QFile::exists(envelopePath()); }
    QByteArray envelopeBytes() const
    {
        return folder.readFile(QString::fromLatin1(LocalDbKeyStore::kEnvelopeFileName));
    }
    Json envelope() const { return Json::parse(envelopeBytes().toStdString()); }
    void writeEnvelope(const std::string &text) const
    {
        QFile file(envelopePath());
        // ASSERT_TRUE compiles only in a function returning void, and on failure it leaves this
        // helper, not the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(text));
    }
    // A workstation whose key is sealed and complete; returns the passphrase.
    std::string sealedWorkstation()
    {
        const std::string passphrase = keytest::randomKeyText();
        const std::string secret = keytest::randomKeyText();
        storage.values[kSecret] = secret;
        writeEnvelope(keytest::envelopeJson(passphrase, secret).dump());
        return passphrase;
    }
    // Looks with count because operator[] would insert an empty entry for a missing name and so
    // change the very state under test. For the same reason tests assert has(...) before they
    // index values.
    bool has(const char *entry) const { return storage.values.count(entry) != 0; }

    // Declaration order is construction order: the fake and the real storage need the channels,
    // and the store needs the storage, the folder and the clock, so it comes last and is destroyed
    // first.
    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage storage{channels};
    platform::SecureStorage secureStorage{channels};
    navira::testing::TempFolder folder;
    ManualClock clock{Instant::fromUnixSeconds(1'780'000'000)};
    LocalDbKeyStore store{secureStorage, folder.path(), clock};
};

TEST_F(KeyStoreTest, FirstCallSealsANewPassphraseInBothHalves)
{
    const QString passphrase = sealedKey();

    // 32 random bytes make 11 Base64 groups of 4 characters, 44 in all, and the last group holds
    // only 2 bytes, hence the single '=' at the end.
    EXPECT_EQ(passphrase.size(), 44);
    EXPECT_TRUE(passphrase.endsWith(QLatin1Char('=')));
    EXPECT_EQ(crypto::fromBase64Url(QStringView(passphrase))->size(), 32);
    ASSERT_TRUE(has(kSecret));
    EXPECT_EQ(storage.values[kSecret].size(), 44u);
    EXPECT_EQ(storage.values[kCreatedAt], "2026-05-28T20:26:40.000Z");

    // The stored envelope: members in order, sizes as written by every workstation, and it
    // opens with the primitives under the secret from secure storage.
    const Json stored = envelope();
    // Collects the names in the order the parsed object yields them. Sorted names would come out
    // as ciphertext, mac, nonce, v, so the check needs a Json type that keeps the order of the
    // text.
    std::vector<std::string> members;
    for (const auto &item : stored.items())
        members.push_back(item.key());
    EXPECT_EQ(members, (std::vector<std::string>{"v", "nonce", "ciphertext", "mac"}));
    EXPECT_EQ(stored["v"], 2);
    EXPECT_EQ(stored["nonce"].get<std::string>().size(), 16u);
    // What is sealed is the 44-character text, not the 32 bytes it stands for: 44 bytes take 15
    // Base64 groups, 60 characters, whereas 32 bytes would take only 44.
    EXPECT_EQ(stored["ciphertext"].get<std::string>().size(), 60u);
    EXPECT_EQ(stored["mac"].get<std::string>().size(), 24u);
    EXPECT_EQ(keytest::openEnvelopeJson(stored, storage.values[kSecret]), passphrase.toStdString());
    EXPECT_FALSE(envelopeBytes().contains(passphrase.toUtf8()));
}

TEST_F(KeyStoreTest, LaterCallsReturnTheSamePassphraseWithoutWriting)
{
    const QString first = sealedKey();
    const auto valuesAfterFirst = storage.values;
    const QByteArray envelopeAfterFirst = envelopeBytes();
    // With the clock moved on, a creation time written again would differ from the stored one and
    // show up in the comparison below.
    clock.advance(std::chrono::hours(1));

    EXPECT_EQ(sealedKey(), first);
    EXPECT_EQ(storage.values, valuesAfterFirst);
    EXPECT_EQ(envelopeBytes(), envelopeAfterFirst);
}

TEST_F(KeyStoreTest, OpensAnEnvelopeSealedByAnotherWorkstationBuild)
{
    const std::string passphrase = sealedWorkstation();
    EXPECT_EQ(sealedKey().toStdString(), passphrase);
    // Opening an existing key does not add the missing creation time; the helper stored only the
    // secret.
    EXPECT_FALSE(has(kCreatedAt));
}

// One half of the sealed key, or one of the two older entries, alone.
TEST_F(KeyStoreTest, AMissingHalfIsIncompleteAndNothingIsDeleted)
{
    struct Case
    {
        const char *name;
        std::function<void(KeyStoreTest &)> arrange;
    };
    // The last case holds an older pair that does not verify, yet the code is kEnvelopeIncomplete
    // because a secret without its envelope is already there. The same mismatch without that
    // secret gives kTampered, as AnOlderKeyThatDoesNotVerifyIsTamperedAndLeftAlone shows.
    const Case cases[] = {
        {"envelope without secret",
         [](KeyStoreTest &t) {
             t.sealedWorkstation();
             t.storage.values.erase(kSecret);
         }},
        {"secret without envelope",
         [](KeyStoreTest &t) {
             t.sealedWorkstation();
             QFile::remove(t.envelopePath());
         }},
        {"older passphrase without checksum",
         [](KeyStoreTest &t) {
             t.storage.values[kLegacyKey] = keytest::randomKeyText();
         }},
        {"older checksum without passphrase",
         [](KeyStoreTest &t) {
             t.storage.values[kLegacyChecksum] = keytest::legacyChecksumOf("x");
         }},
        {"secret without envelope beside an older key that does not verify",
         [](KeyStoreTest &t) {
             t.storage.values[kSecret] = keytest::randomKeyText();
             t.storage.values[kLegacyKey] = keytest::randomKeyText();
             t.storage.values[kLegacyChecksum] = keytest::legacyChecksumOf("another");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storage.values.clear();
        QFile::remove(envelopePath());
        c.arrange(*this);
        // Taken after the arrangement, so the comparison catches a deletion as well as a new key
        // quietly written over the incomplete one.
        const auto valuesBefore = storage.values;
        const bool envelopeBefore = envelopeExists();

        EXPECT_EQ(failureCode(), LocalDatabaseSecurityException::kEnvelopeIncomplete);
        EXPECT_EQ(storage.values, valuesBefore);
        EXPECT_EQ(envelopeExists(), envelopeBefore);
    }
}

TEST_F(KeyStoreTest, ADamagedOrForeignEnvelopeIsTamperedAndKeptAsItIs)
{
    const std::string passphrase = keytest::randomKeyText();
    const std::string secret = keytest::randomKeyText();
    // Seals a valid envelope first and edits it afterwards, so each case differs from an openable
    // one in just the named member.
    auto sealedWith = [&](const std::function<void(Json &)> &change) {
        Json envelope = keytest::envelopeJson(passphrase, secret);
        change(envelope);
        return envelope.dump();
    };
    struct Case
    {
        const char *name;
        std::string envelopeText;
        std::string secretText;
    };
    // The cases with 31 and 33 bytes open correctly under the secret and must be refused for their
    // content. Padded Base64 of 31, 32 or 33 bytes is 44 characters long each time, so checking
    // the length of the text would not tell them apart; the decoded size has to be checked.
    const Case cases[] = {
        {"version 3", sealedWith([](Json &e) { e["v"] = 3; }), secret},
        {"version as text", sealedWith([](Json &e) { e["v"] = "2"; }), secret},
        {"version missing", sealedWith([](Json &e) { e.erase("v"); }), secret},
        {"empty nonce", sealedWith([](Json &e) { e["nonce"] = ""; }), secret},
        {"nonce not Base64url", sealedWith([](Json &e) { e["nonce"] = "a+b/"; }), secret},
        {"short nonce",
         sealedWith([](Json &e) { e["nonce"] = keytest::base64UrlText(QByteArray(8, 'n')); }),
         secret},
        {"mac missing", sealedWith([](Json &e) { e.erase("mac"); }), secret},
        {"mac as number", sealedWith([](Json &e) { e["mac"] = 7; }), secret},
        {"ciphertext changed",
         sealedWith([](Json &e) {
             std::string text = e["ciphertext"].get<std::string>();
             // Swaps in another valid letter, so the text still decodes and the change has to be
             // caught by authentication. The first character carries the top six bits of the first
             // byte, so the decoded bytes are sure to differ.
             text[0] = text[0] == 'A' ? 'B' : 'A';
             e["ciphertext"] = text;
         }),
         secret},
        {"sealed under another secret", sealedWith([](Json &) {}), keytest::randomKeyText()},
        {"secret not Base64url", sealedWith([](Json &) {}), "not*base64"},
        {"secret of 16 bytes", sealedWith([](Json &) {}), keytest::randomKeyText(16)},
        {"sealed under another label",
         keytest::envelopeJson(passphrase, secret, "another-label-of-22-ch").dump(),
         secret},
        {"plaintext of 31 bytes",
         keytest::envelopeJson(keytest::randomKeyText(31), secret).dump(),
         secret},
        {"plaintext of 33 bytes",
         keytest::envelopeJson(keytest::randomKeyText(33), secret).dump(),
         secret},
        {"plaintext not Base64url", keytest::envelopeJson("\xff\xfe", secret).dump(), secret},
        {"not JSON", "{\"v\":2,", secret},
        {"a JSON array", "[2]", secret},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storage.values.clear();
        storage.values[kSecret] = c.secretText;
        writeEnvelope(c.envelopeText);

        EXPECT_EQ(failureCode(), LocalDatabaseSecurityException::kTampered);
        EXPECT_EQ(envelopeBytes().toStdString(), c.envelopeText);
        EXPECT_EQ(storage.values.size(), 1u);
        EXPECT_EQ(storage.values[kSecret], c.secretText);
    }
}

TEST_F(KeyStoreTest, OlderStorageIsMigratedOnceToTheSealedForm)
{
    const std::string older = keytest::randomKeyText();
    storage.values[kLegacyKey] = older;
    storage.values[kLegacyChecksum] = keytest::legacyChecksumOf(older);

    EXPECT_EQ(sealedKey().toStdString(), older);
    EXPECT_FALSE(has(kLegacyKey));
    EXPECT_FALSE(has(kLegacyChecksum));
    // A migrated passphrase is not new, so no creation time is written for it.
    EXPECT_FALSE(has(kCreatedAt));
    ASSERT_TRUE(has(kSecret));
    EXPECT_EQ(keytest::openEnvelopeJson(envelope(), storage.values[kSecret]), older);

    // The older entries are gone by now, so this second call can get the passphrase only from the
    // sealed form.
    EXPECT_EQ(sealedKey().toStdString(), older);
}

TEST_F(KeyStoreTest, AnOlderKeyThatDoesNotVerifyIsTamperedAndLeftAlone)
{
    const std::string older = keytest::randomKeyText();
    const std::string digest = keytest::legacyChecksumOf(older);
    struct Case
    {
        const char *name;
        std::string checksum;
    };
    // An empty checksum is an entry that is present and wrong, hence kTampered. A checksum entry
    // that is absent gives kEnvelopeIncomplete instead.
    const Case cases[] = {
        {"checksum of another passphrase", keytest::legacyChecksumOf(older + "x")},
        {"checksum not Base64url", "not*base64"},
        // The first 16 bytes of the right digest: a prefix is still unequal.
        {"checksum cut short",
         keytest::base64UrlText(crypto::sha256(QByteArray::fromStdString(older)).left(16))},
        {"empty checksum", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storage.values = {{kLegacyKey, older}, {kLegacyChecksum, c.checksum}};

        EXPECT_EQ(failureCode(), LocalDatabaseSecurityException::kTampered);
        // Still two entries: the checksum is verified before a secret is written, so a refused
        // migration leaves no half of a sealed key behind.
        EXPECT_EQ(storage.values.size(), 2u);
        EXPECT_FALSE(envelopeExists());
    }
}

// A migration cut short after the new secret was written: the older key still opens the
// database, so the migration is finished instead of the mirror being rebuilt.
TEST_F(KeyStoreTest, AMigrationCutShortAfterTheSecretIsFinished)
{
    const std::string older = keytest::randomKeyText();
    storage.values[kLegacyKey] = older;
    storage.values[kLegacyChecksum] = keytest::legacyChecksumOf(older);

    // The envelope cannot be written: its folder's place is taken by a plain file.
    navira::testing::TempFolder parent;
    const QString blocked = parent.filePath(QStringLiteral("support"));
    {
        QFile blocker(blocked);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    LocalDbKeyStore interrupted(secureStorage, blocked, clock);
    // The secret is stored before the envelope, and the older pair is removed only after both. The
    // failure in between therefore leaves secret, passphrase and checksum, which is enough to
    // start over.
    EXPECT_ANY_THROW(navira::testing::waitForTask(interrupted.getOrCreateSealedKey()));
    ASSERT_TRUE(has(kSecret));
    ASSERT_TRUE(has(kLegacyKey));
    ASSERT_TRUE(has(kLegacyChecksum));

    ASSERT_TRUE(QFile::remove(blocked));
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_EQ(navira::testing::waitForTask(interrupted.getOrCreateSealedKey()).toStdString(),
              older);
    EXPECT_FALSE(has(kLegacyKey));
    EXPECT_FALSE(has(kLegacyChecksum));
    QFile sealedFile(
        QDir(blocked).filePath(QString::fromLatin1(LocalDbKeyStore::kEnvelopeFileName)));
    ASSERT_TRUE(sealedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keytest::openEnvelopeJson(Json::parse(sealedFile.readAll().toStdString()),
                                        storage.values[kSecret]),
              older);
    // A new store object has nothing in memory from the earlier calls, so this shows that the
    // finished migration lasts on disk and in secure storage.
    LocalDbKeyStore reopened(secureStorage, blocked, clock);
    EXPECT_EQ(navira::testing::waitForTask(reopened.getOrCreateSealedKey()).toStdString(), older);
}

TEST_F(KeyStoreTest, AMigrationCutShortBeforeTheOlderEntriesWentIsFinished)
{
    const std::string passphrase = sealedWorkstation();
    // The same passphrase in both forms, as left when a migration stops just before its clean-up.
    // The sealed form answers, and the leftover pair is removed.
    storage.values[kLegacyKey] = passphrase;
    storage.values[kLegacyChecksum] = keytest::legacyChecksumOf(passphrase);

    EXPECT_EQ(sealedKey().toStdString(), passphrase);
    EXPECT_FALSE(has(kLegacyKey));
    EXPECT_FALSE(has(kLegacyChecksum));
}

TEST_F(KeyStoreTest, AnOlderEntryOfAnotherPassphraseIsNotTouchedBesideASealedKey)
{
    const std::string passphrase = sealedWorkstation();
    // A lone older passphrase would be incomplete by itself. Beside a sealed key that opens it
    // causes no failure, and since it differs from the sealed one it is kept.
    storage.values[kLegacyKey] = keytest::randomKeyText();

    EXPECT_EQ(sealedKey().toStdString(), passphrase);
    EXPECT_TRUE(has(kLegacyKey));
}

TEST_F(KeyStoreTest, StorageFailuresPassThroughUnchanged)
{
    // The platform's own error must come through as it is. Reported as kEnvelopeIncomplete, a
    // merely locked storage would make openSealedKeyOrRebuildMirror delete the mirror.
    storage.failNextCall("storage_error", "locked");
    try {
        sealedKey();
        FAIL() << "no error";
    } catch (const platform::PlatformError &error) {
        EXPECT_EQ(error.code(), "storage_error");
    }
    EXPECT_FALSE(envelopeExists());
}

TEST_F(KeyStoreTest, DeleteSealedKeyRemovesEveryTraceAndNeverFails)
{
    struct Case
    {
        const char *name;
        bool withMaterial;
        std::function<void(platform::testing::FakeSecureStorage &)> inject;
        std::size_t entriesLeft;
    };
    // Full material is four entries and the envelope. One failed removal leaves one entry, so the
    // other three are still tried; with storage down all four stay, yet the envelope file goes.
    const Case cases[] = {
        {"all material", true, [](auto &) {}, 0},
        {"nothing there", false, [](auto &) {}, 0},
        {"first removal fails", true, [](auto &s) { s.failNextCall("storage_error"); }, 1},
        {"storage down", true, [](auto &s) { s.failAllCalls("storage_error"); }, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // failAllCalls lasts beyond one call, so failures are lifted before each case is arranged.
        storage.clearFailures();
        storage.values.clear();
        QFile::remove(envelopePath());
        if (c.withMaterial) {
            sealedWorkstation();
            storage.values[kCreatedAt] = "2026-01-01T00:00:00.000Z";
            storage.values[kLegacyKey] = "older";
            storage.values[kLegacyChecksum] = "sum";
        }
        c.inject(storage);

        EXPECT_NO_THROW(navira::testing::waitForTask(store.deleteSealedKey()));
        EXPECT_EQ(storage.values.size(), c.entriesLeft);
        EXPECT_FALSE(envelopeExists());
    }
    storage.clearFailures();
}

}  // namespace
}  // namespace navira::db
