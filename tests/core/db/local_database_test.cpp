/*
 * Runs the encrypted mirror database on real files in a temporary folder, from its first opening
 * and key creation through failed openings, rebuilds, change signals and closing to the warm-up.
 * Tests arrange files and secure storage entries first, then make a database; its first statement
 * triggers the opening. Statements are jobs handed to read, write or transaction, and their tasks
 * are awaited before results, files and stored entries are compared. The environment points to the
 * fixture's storage and clock without owning them, so a test closes its databases before it ends.
 */
#include "core/db/local_database.h"
#include "core/db/local_database_security_exception.h"
#include "core/db/local_db_key_store.h"
#include "core/db/local_mirror_rebuild.h"
#include "core/db/mirror_warm_up.h"
#include "core/db/reference_cache_repository.h"
#include "core/db/schema/schema_migrator.h"
#include "core/db/table_registry.h"
#include "foundation/sql/connection.h"
#include "foundation/sql/sql_error.h"
#include "key_material.h"
#include "local_database_fixture.h"
#include "support/database/row_builders.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

namespace navira::db {
namespace {

// Handed to LocalDatabase::read as the job itself. sqlite_master also lists indexes, views and
// triggers, hence the filter on type.
std::set<std::string> schemaTableNames(sql::Connection &connection)
{
    std::set<std::string> names;
    sql::Statement statement
        = connection.query("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (statement.step())
        names.insert(statement.text(0).toStdString());
    return names;
}

// The error text of a task's failure, "" when it succeeds: security errors by their code,
// SQL errors by their result code, others by what().
template<typename T>
std::string openingFailureOf(QCoro::Task<T> task)
{
    // The specific handlers stand before the std::exception one, which would otherwise take an
    // error type derived from it and lose its code.
    try {
        navira::testing::waitForTask(std::move(task));
    } catch (const LocalDatabaseSecurityException &error) {
        return error.toString().toStdString();
    } catch (const sql::SqlError &error) {
        // The primary code leaves out SQLite's extended detail, so the text is a stable one such
        // as "SqlError 26" that tests can compare exactly.
        return "SqlError " + std::to_string(error.primaryCode());
    } catch (const std::exception &error) {
        return error.what();
    }
    return {};
}

// A small read used to trigger an opening; once the database is set up it answers "wal".
QCoro::Task<QString> mirrorJournalMode(LocalDatabase &db)
{
    return db.read(
        [](sql::Connection &c) { return c.queryValue("PRAGMA journal_mode")->toText(); });
}

class LocalDatabaseTest : public LocalDatabaseFixture
{
public:
    // Every byte of the database's files on disk.
    QByteArray databaseBytes() const
    {
        // A file that cannot be opened adds nothing. SQLite normally deletes the -wal and -shm
        // files when the last connection closes, but until then recent commits may be in the -wal
        // file alone.
        QByteArray all;
        for (const char *suffix : {"", "-wal", "-shm"}) {
            QFile file(databasePath() + QLatin1String(suffix));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }
};

TEST_F(LocalDatabaseTest, CreatingTheObjectTouchesNothing)
{
    auto db = makeDatabase();
    EXPECT_TRUE(filesInFolder().isEmpty());
    EXPECT_TRUE(storage.calls().empty());

    // Closing an object that was not opened must not open it on the way, so the folder and the
    // list of storage calls stay empty.
    await(db->close());
    EXPECT_TRUE(filesInFolder().isEmpty());
    EXPECT_TRUE(storage.calls().empty());
}

TEST_F(LocalDatabaseTest, TheFirstStatementCreatesTheKeyTheEnvelopeAndThePreparedFile)
{
    // This read starts the opening, so the key, the envelope and the tables checked below all come
    // from it.
    auto db = makeDatabase();
    const std::set<std::string> tables = await(db->read(schemaTableNames));

    for (const char *name : {"desk_installations",
                             "clinic_connections",
                             "sync_outbox",
                             "sync_id_maps",
                             "shift_closeout_saves",
                             "desktop_reference_cache"})
        EXPECT_TRUE(tables.count(name)) << name;
    EXPECT_TRUE(exists(LocalDatabase::kDatabaseFileName));
    EXPECT_TRUE(exists(LocalDbKeyStore::kEnvelopeFileName));
    // The key needs two halves: the sealing secret in secure storage and the sealed envelope in
    // the support folder. Losing one of them is the case that leads to a rebuild.
    EXPECT_TRUE(storage.values.count(LocalDbKeyStore::kSealSecretEntry));
    EXPECT_TRUE(storage.values.count(LocalDbKeyStore::kCreatedAtEntry));
    // A first start has no earlier mirror to lose, so it must not leave a rebuild marker.
    EXPECT_FALSE(exists(LocalMirrorRebuild::kMarkerFileName));

    EXPECT_EQ(await(mirrorJournalMode(*db)), QStringLiteral("wal"));
    // These three settings belong to a connection, not to the file, so they have to be asked
    // through the database's own connection.
    const auto pragmas = await(db->read([](sql::Connection &c) {
        return std::make_tuple(c.queryValue("PRAGMA synchronous")->toInt64(),
                               c.queryValue("PRAGMA foreign_keys")->toInt64(),
                               c.queryValue("PRAGMA cache_size")->toInt64());
    }));
    EXPECT_EQ(std::get<0>(pragmas), 2);  // FULL
    EXPECT_EQ(std::get<1>(pragmas), 1);
    // SQLite takes a negative cache_size as a size in KiB and a positive one as a number of pages,
    // hence the minus sign.
    EXPECT_EQ(std::get<2>(pragmas), -kMirrorPageCacheKiB);
    await(db->close());
}

TEST_F(LocalDatabaseTest, AReopenedDatabaseUsesTheSameKey)
{
    auto first = makeDatabase();
    await(ReferenceCacheRepository(*first).upsert(QStringLiteral("clinic"),
                                                  QStringLiteral("c1"),
                                                  QStringLiteral("l1"),
                                                  QStringLiteral("{\"name\":\"one\"}"),
                                                  clock.now()));
    await(first->close());
    // A copy, so that the comparison after the second opening would show an entry that was added,
    // replaced or removed.
    const auto keyMaterial = storage.values;

    auto second = makeDatabase();
    EXPECT_EQ(await(ReferenceCacheRepository(*second).read(
                  QStringLiteral("clinic"), QStringLiteral("c1"), QStringLiteral("l1"))),
              QStringLiteral("{\"name\":\"one\"}"));
    EXPECT_EQ(storage.values, keyMaterial);
    await(second->close());
}

TEST_F(LocalDatabaseTest, TheFileHoldsNoneOfItsTextAndOpensWithNoOtherKey)
{
    // ASCII text with an unusual ending: in an unencrypted page its bytes would stand unchanged,
    // so a plain search would find them.
    const QString secretText = QStringLiteral("patient-note-QZXJ-7731");
    auto db = makeDatabase();
    await(ReferenceCacheRepository(*db).upsert(QStringLiteral("settings"),
                                               QStringLiteral("c1"),
                                               QStringLiteral("l1"),
                                               secretText,
                                               clock.now()));
    await(db->write([&](sql::Connection &c) {
        c.execute(
            "INSERT INTO sync_id_maps (local_id, server_id, entity_type, client_action_id, "
            "mapped_at) VALUES (?, ?, 'patient', 'a1', 0)",
            secretText + QStringLiteral("-local"),
            secretText + QStringLiteral("-server"));
    }));
    // A second key store over the same storage and folder returns the key the open database
    // already uses. It is needed later to search the files for it and to open the file directly.
    const QString sealedKey
        = await(LocalDbKeyStore(secureStorage, folder.path(), clock).getOrCreateSealedKey());
    // Before closing too: the write-ahead log holds the newest pages.
    EXPECT_FALSE(databaseBytes().contains(secretText.toUtf8()));
    await(db->close());

    const QByteArray bytes = databaseBytes();
    // An empty byte array would pass the checks below without proving anything.
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(secretText.toUtf8()));
    EXPECT_FALSE(bytes.contains(sealedKey.toUtf8()));
    // An unencrypted SQLite file begins with this text, so its absence shows that the first page
    // is encrypted as well.
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    // This covers the envelope file too: it may hold the key in sealed form, but not as readable
    // text.
    for (const QString &name : filesInFolder())
        EXPECT_FALSE(folder.readFile(name).contains(sealedKey.toUtf8())) << name.toStdString();

    try {
        // The constructor itself must throw, so a wrong key shows before a statement is run.
        sql::Connection other(databasePath(), QString::fromStdString(keytest::randomKeyText()));
        FAIL() << "another key opened the file";
    } catch (const sql::SqlError &error) {
        EXPECT_EQ(error.primaryCode(), 26);  // not a database
    }
    // The right key still does.
    sql::Connection right(databasePath(), sealedKey);
    EXPECT_EQ(right.queryValue("SELECT count(*) FROM sync_id_maps")->toInt64(), 1);
}

TEST_F(LocalDatabaseTest, TwoFirstQueriesAtOnceOpenTheFileOnce)
{
    int migrations = 0;
    LocalDatabaseEnvironment env = environment();
    // Counts the openings that reach the migration, and still runs the real one because the later
    // query looks for its tables.
    env.migration = [&migrations](sql::Connection &c) {
        ++migrations;
        migrateSchema(c);
    };
    // With the storage's replies put off, the second query arrives while the first is still
    // waiting for the key, so both meet an unfinished opening.
    storage.setDeferredReplies(true);
    auto db = makeDatabase(std::move(env));

    QCoro::Task<QString> first = mirrorJournalMode(*db);
    QCoro::Task<std::set<std::string>> second = db->read(schemaTableNames);
    EXPECT_EQ(await(std::move(first)), QStringLiteral("wal"));
    EXPECT_TRUE(await(std::move(second)).count("sync_outbox"));
    // A query after the opening has finished must not start another one either; the counts below
    // include it.
    EXPECT_EQ(await(mirrorJournalMode(*db)), QStringLiteral("wal"));

    EXPECT_EQ(migrations, 1);
    int secretReads = 0;
    // The bool of the comparison adds 1 for a read of the sealing secret and 0 for other calls.
    for (const auto &call : storage.calls())
        secretReads
            += call.method == "read" && call.arguments["key"] == LocalDbKeyStore::kSealSecretEntry;
    EXPECT_EQ(secretReads, 1);
    await(db->close());
}

TEST_F(LocalDatabaseTest, AFailedOpeningStaysFailedWithTheSameError)
{
    // One way for an opening to fail. arrange changes the environment or the stored files before
    // the database is made and keeps in runs how often the failing step was reached; expected is
    // the text openingFailureOf must return.
    struct Case
    {
        const char *name;
        std::function<void(LocalDatabaseTest &, LocalDatabaseEnvironment &, int &)> arrange;
        std::string expected;
    };
    const Case cases[] = {
        {"no cipher in the library",
         [](LocalDatabaseTest &, LocalDatabaseEnvironment &env, int &runs) {
             env.cipherAvailable = [&runs](sql::Connection &) {
                 ++runs;
                 return false;
             };
         },
         "LocalDatabaseSecurityException(sqlite3mc_cipher_unavailable)"},
        {"no support folder",
         [](LocalDatabaseTest &, LocalDatabaseEnvironment &env, int &runs) {
             env.supportFolder = [&runs]() -> QString {
                 ++runs;
                 throw std::runtime_error("no application support folder");
             };
         },
         "no application support folder"},
        {"a migration that fails",
         [](LocalDatabaseTest &, LocalDatabaseEnvironment &env, int &runs) {
             env.migration = [&runs](sql::Connection &c) {
                 ++runs;
                 // The unfinished statement is a syntax error, which SQLite reports with its
                 // general error code 1.
                 c.execute("CREATE TABLE broken (");
             };
         },
         "SqlError 1"},
        {"a damaged envelope",
         [](LocalDatabaseTest &t, LocalDatabaseEnvironment &, int &runs) {
             // This failure comes from a file and not from a hook that could count, so runs is set
             // to the value the shared check expects.
             runs = 1;
             // The secret has to be present: with one half missing, the key would count as lost
             // instead of damaged.
             t.storage.values[LocalDbKeyStore::kSealSecretEntry] = keytest::randomKeyText();
             // The QFile goes out of scope with the lambda, which closes it and puts its content
             // on disk before the database reads it.
             QFile envelope(
                 t.folder.filePath(QString::fromLatin1(LocalDbKeyStore::kEnvelopeFileName)));
             envelope.open(QIODevice::WriteOnly);
             // The envelopes built in key_material.h carry version 2 with a nonce, ciphertext and
             // mac; this one says 3 and has none of them.
             envelope.write("{\"v\":3}");
         },
         "LocalDatabaseSecurityException(sealed_db_key_tampered)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's folder and storage, so a key or file left by one would
        // change how the next one fails.
        storage.values.clear();
        for (const QString &name : filesInFolder())
            QFile::remove(folder.filePath(name));
        LocalDatabaseEnvironment env = environment();
        // The hooks hold a reference to this counter, which is why the database is closed before
        // the round ends.
        int runs = 0;
        c.arrange(*this, env, runs);
        auto db = makeDatabase(std::move(env));

        EXPECT_EQ(openingFailureOf(mirrorJournalMode(*db)), c.expected);
        // A repository read and a transaction follow the plain read. They must report the stored
        // failure without trying again, so runs stays at 1 after three statements.
        EXPECT_EQ(openingFailureOf(ReferenceCacheRepository(*db).read(QStringLiteral("k"), {}, {})),
                  c.expected);
        EXPECT_EQ(openingFailureOf(db->transaction([](sql::Connection &) {})), c.expected);
        EXPECT_EQ(runs, 1);
        // A failed opening is not a lost key, so it must not be recorded as a rebuild.
        EXPECT_FALSE(exists(LocalMirrorRebuild::kMarkerFileName));
        await(db->close());
    }
}

TEST_F(LocalDatabaseTest, WithoutTheCipherNothingIsWrittenToTheFile)
{
    LocalDatabaseEnvironment env = environment();
    env.cipherAvailable = [](sql::Connection &) {
        return false;
    };
    auto db = makeDatabase(std::move(env));
    EXPECT_NE(openingFailureOf(mirrorJournalMode(*db)), "");
    // QFileInfo gives size 0 for a missing file as well as for an empty one, so either outcome
    // passes; what is ruled out is content written without encryption.
    EXPECT_EQ(QFileInfo(databasePath()).size(), 0);
    await(db->close());
}

TEST_F(LocalDatabaseTest, ADamagedEnvelopeLeavesTheDatabaseFilesAsTheyAre)
{
    auto first = makeDatabase();
    // Clearing the cache is just a statement that makes the opening happen, so that the database
    // file and the envelope exist.
    await(ReferenceCacheRepository(*first).clear());
    await(first->close());
    const QByteArray before = databaseBytes();
    QFile envelope(folder.filePath(QString::fromLatin1(LocalDbKeyStore::kEnvelopeFileName)));
    // The secret stays in secure storage, so both halves are present and one is unreadable. That
    // must stop the opening rather than replace the mirror.
    ASSERT_TRUE(envelope.open(QIODevice::WriteOnly | QIODevice::Truncate));
    envelope.write("not json");
    envelope.close();

    auto second = makeDatabase();
    EXPECT_EQ(openingFailureOf(mirrorJournalMode(*second)),
              "LocalDatabaseSecurityException(sealed_db_key_tampered)");
    // Keeping the bytes matters because the data could still be read if the proper envelope came
    // back.
    EXPECT_EQ(databaseBytes(), before);
    await(second->close());
}

TEST_F(LocalDatabaseTest, ALostHalfOfTheKeyRebuildsAnEmptyMirror)
{
    auto first = makeDatabase();
    await(ReferenceCacheRepository(*first).upsert(QStringLiteral("clinic"),
                                                  QStringLiteral("c1"),
                                                  QStringLiteral("l1"),
                                                  QStringLiteral("{}"),
                                                  clock.now()));
    await(first->close());
    const std::string oldSecret = storage.values[LocalDbKeyStore::kSealSecretEntry];
    // With the envelope gone, the remaining secret has nothing to unseal and the old file's key
    // cannot be recovered.
    ASSERT_TRUE(
        QFile::remove(folder.filePath(QString::fromLatin1(LocalDbKeyStore::kEnvelopeFileName))));
    // The count of unsent changes has to come from this file, as the old database can no longer be
    // read. Its 2 reappears in the marker below.
    QFile facts(folder.filePath(QString::fromLatin1(LocalMirrorRebuild::kSyncFactsFileName)));
    ASSERT_TRUE(facts.open(QIODevice::WriteOnly));
    facts.write(R"({"last_sync_at":null,"pending_count":2,"conflict_count":0})");
    facts.close();

    auto second = makeDatabase();
    // The row stored by the first database is gone: the same lookup now finds an empty table.
    EXPECT_EQ(await(ReferenceCacheRepository(*second).read(
                  QStringLiteral("clinic"), QStringLiteral("c1"), QStringLiteral("l1"))),
              std::nullopt);
    // The surviving half is not reused; a new secret is stored along with a new envelope.
    EXPECT_NE(storage.values[LocalDbKeyStore::kSealSecretEntry], oldSecret);
    EXPECT_TRUE(exists(LocalDbKeyStore::kEnvelopeFileName));
    // The manual clock has not moved, so the marker's time can be compared exactly.
    EXPECT_EQ(LocalMirrorRebuild::read(folder.path()), (LocalMirrorRebuild{clock.now(), 2}));
    await(second->close());
}

// An older workstation whose migration to the sealed key was cut short after the new secret was
// stored: its database and unsent changes are kept.
TEST_F(LocalDatabaseTest, AnInterruptedKeyMigrationKeepsTheDatabase)
{
    const std::string olderKey = keytest::randomKeyText();
    {
        // The older file is encrypted directly with the legacy key. The block closes this
        // connection before the database under test opens the same file.
        sql::Connection older(databasePath(), QString::fromStdString(olderKey));
        migrateSchema(older);
        older.execute(
            "INSERT INTO sync_id_maps VALUES ('local-1', 'server-1', 'patient', 'a1', 0)");
    }
    // The state after the interruption: legacy key and checksum still there, new secret stored, no
    // envelope. A secret without an envelope otherwise means a rebuild, so the legacy entries are
    // what saves the data here.
    storage.values[LocalDbKeyStore::kLegacyKeyEntry] = olderKey;
    storage.values[LocalDbKeyStore::kLegacyChecksumEntry] = keytest::legacyChecksumOf(olderKey);
    storage.values[LocalDbKeyStore::kSealSecretEntry] = keytest::randomKeyText();

    auto db = makeDatabase();
    EXPECT_EQ(await(db->read([](sql::Connection &c) {
                  return c.queryValue("SELECT server_id FROM sync_id_maps")->toText();
              })),
              QStringLiteral("server-1"));
    EXPECT_FALSE(exists(LocalMirrorRebuild::kMarkerFileName));
    // Once the key is sealed, the readable legacy copy and its checksum must be gone from secure
    // storage.
    EXPECT_FALSE(storage.values.count(LocalDbKeyStore::kLegacyKeyEntry));
    EXPECT_FALSE(storage.values.count(LocalDbKeyStore::kLegacyChecksumEntry));
    await(db->close());
}

TEST_F(LocalDatabaseTest, AKeyThatDoesNotOpenTheFileFailsWithoutRebuilding)
{
    {
        // The file gets a random key that is kept nowhere, so the key stored below cannot match
        // it.
        sql::Connection other(databasePath(), QString::fromStdString(keytest::randomKeyText()));
        other.execute("CREATE TABLE kept (x)");
    }
    const std::string secret = keytest::randomKeyText();
    storage.values[LocalDbKeyStore::kSealSecretEntry] = secret;
    QFile envelope(folder.filePath(QString::fromLatin1(LocalDbKeyStore::kEnvelopeFileName)));
    ASSERT_TRUE(envelope.open(QIODevice::WriteOnly));
    // A well-formed envelope that opens with the stored secret but holds another random key. The
    // key store therefore succeeds, and the mismatch shows when SQLite reads the file, as code 26.
    envelope.write(
        QByteArray::fromStdString(keytest::envelopeJson(keytest::randomKeyText(), secret).dump()));
    envelope.close();
    const QByteArray before = databaseBytes();

    auto db = makeDatabase();
    EXPECT_EQ(openingFailureOf(mirrorJournalMode(*db)), "SqlError 26");
    EXPECT_EQ(databaseBytes(), before);
    // Rebuilding is for a key that is lost. A key that is present but wrong leaves the file alone
    // and reports the error.
    EXPECT_FALSE(exists(LocalMirrorRebuild::kMarkerFileName));
    await(db->close());
}

TEST_F(LocalDatabaseTest, CommittedWritesAnnounceTheirTablesButNotTheReferenceCache)
{
    auto db = makeDatabase();
    // The spy listens before the first statement, so the single signal counted below also shows
    // that creating the schema is not announced.
    QSignalSpy spy(db.get(), &LocalDatabase::tablesChanged);

    await(db->transaction([](sql::Connection &c) {
        c.execute("INSERT INTO sync_id_maps VALUES ('local-1', 'server-1', 'patient', 'a1', 0)");
    }));
    ASSERT_EQ(spy.count(), 1);
    // takeFirst also empties the spy, so the later check for 0 counts just the reference cache's
    // writes.
    EXPECT_EQ(spy.takeFirst().at(0).value<QSet<QString>>(), QSet<QString>{"sync_id_maps"});

    await(ReferenceCacheRepository(*db).upsert(QStringLiteral("therapists"),
                                               QStringLiteral("c1"),
                                               QStringLiteral("l1"),
                                               QStringLiteral("[]"),
                                               clock.now()));
    await(ReferenceCacheRepository(*db).clear());
    EXPECT_EQ(spy.count(), 0);
    await(db->close());
}

TEST_F(LocalDatabaseTest, CloseWaitsForARunningOpeningAndLaterStatementsFail)
{
    storage.setDeferredReplies(true);
    auto db = makeDatabase();
    // A QCoro task starts running when it is called, so the opening is already waiting for the
    // storage's reply when close is asked for.
    QCoro::Task<QString> pending = mirrorJournalMode(*db);
    await(db->close());

    EXPECT_EQ(await(std::move(pending)), QStringLiteral("wal"));
    // The statement asked for before closing succeeded; one asked for afterwards gets SQLite's
    // misuse code and must not open the file again.
    EXPECT_EQ(openingFailureOf(mirrorJournalMode(*db)), "SqlError 21");
    EXPECT_TRUE(exists(LocalDatabase::kDatabaseFileName));
}

// The warm-up keeps what it read: a cache too small for it grows to hold it (with room to
// spare), and a second warm-up then finds every page in memory.
TEST_F(LocalDatabaseTest, AWarmUpGrowsASmallPageCacheToHoldWhatItRead)
{
    auto database = makeDatabase();
    await(database->write([](sql::Connection &c) {
        c.transaction([](sql::Connection &t) {
            for (int i = 0; i < 2000; ++i)
                navira::testing::PatientRowBuilder{}
                    .id(QStringLiteral("p-%1").arg(i))
                    .searchText(QStringLiteral("مریم احمدی %1 ").arg(i).repeated(4))
                    .insertInto(t);
        });
        // Replaces the size set at opening, on the same connection the warm-up will use. At 4 KiB
        // a page, 16 KiB holds four pages.
        c.execute("PRAGMA cache_size = -16");  // 16 KiB
    }));
    const MirrorWarmUp first = await(database->warmMirror());
    // Pages times 4 gives KiB: 100 pages, for example, would need 400. More than 16 means that the
    // small cache could not have held them.
    EXPECT_GT(first.pagesRead * 4, 16) << "the rows fill more than the small cache";
    EXPECT_GE(first.cacheKiB, first.pagesRead * 4) << "one page is 4 KiB";
    EXPECT_EQ(await(database->read(
                  [](sql::Connection &c) { return c.queryValue("PRAGMA cache_size")->toInt64(); })),
              -first.cacheKiB);
    const MirrorWarmUp second = await(database->warmMirror());
    // Zero pages read shows that the first warm-up's pages were still in memory, which a cache
    // left at four pages could not give.
    EXPECT_EQ(second.pagesRead, 0);
    EXPECT_EQ(second.cacheKiB, first.cacheKiB) << "the cache never shrinks";
    await(database->close());
}

// The warm-up runs at unlock, when the user may open a page at once: that page's read waits for
// one step of it, not for the whole warm-up.
TEST_F(LocalDatabaseTest, AReadAskedForDuringTheWarmUpIsAnsweredBeforeTheWarmUpEnds)
{
    auto database = makeDatabase();
    await(database->write([](sql::Connection &c) {
        c.transaction([](sql::Connection &t) {
            for (int i = 0; i < 200; ++i)
                navira::testing::PatientRowBuilder{}
                    .id(QStringLiteral("p-%1").arg(i))
                    .insertInto(t);
        });
    }));
    // The task starts here and is deliberately not awaited, so that the read below arrives while
    // the warm-up is under way.
    QCoro::Task<MirrorWarmUp> warming = database->warmMirror();
    const qint64 patients = await(database->read([](sql::Connection &c) {
        return c.queryValue("SELECT count(*) FROM patients")->toInt64();
    }));
    EXPECT_EQ(patients, 200);
    // This has to be checked before the warm-up is awaited. It would fail if the warm-up ran as
    // one job that kept the read waiting to its end.
    EXPECT_FALSE(warming.isReady());
    // The read went first, yet the warm-up still runs to its end: the cache it reports is the
    // one the connection keeps, never smaller than the one it opened with.
    const MirrorWarmUp warmed = await(std::move(warming));
    EXPECT_GE(warmed.cacheKiB, kMirrorPageCacheKiB);
    EXPECT_EQ(await(database->read(
                  [](sql::Connection &c) { return c.queryValue("PRAGMA cache_size")->toInt64(); })),
              -warmed.cacheKiB);
    await(database->close());
}

// The warm-up reads a large table in stretches of a hundred-odd pages, not a whole tree at a
// time: a read asked for during it waits for one such stretch. Each stretch of a mirror whose
// patient rows alone fill thousands of pages, each row near a page of its own, reads no more
// than 160 of them (the stretch's share and one row past it).
TEST_F(LocalDatabaseTest, EachStretchOfTheWarmUpReadsAHundredOddPagesAtMost)
{
    auto database = makeDatabase();
    await(database->write([](sql::Connection &c) {
        // Persian letters take two bytes in UTF-8, so the note of row 5999 is 140 times 20 bytes,
        // 2800 in all. That is over half of a 4 KiB page, so two such rows do not fit in one.
        c.transaction([](sql::Connection &t) {
            for (int i = 0; i < 6000; ++i)
                navira::testing::PatientRowBuilder{}
                    .id(QStringLiteral("p-%1").arg(i))
                    .displayName(QStringLiteral("مریم احمدی %1").arg(i))
                    .phone(QStringLiteral("+98912%1").arg(1'000'000 + i))
                    .notesPreview(QStringLiteral("یادداشت %1 ").arg(i).repeated(140))
                    .insertInto(t);
        });
    }));
    // The steps are driven by hand inside a single job, so no other statement can come between
    // them and add to the page counts.
    const auto stretches = await(database->read([](sql::Connection &c) {
        std::vector<qint64> pages;
        c.execute("PRAGMA shrink_memory");  // an empty page cache, as after unlock
        MirrorWarmUpRun run(Instant::fromUnixSeconds(1'780'000'000));
        run.start(c);
        for (bool more = true; more;) {
            // The growth of the miss counter during one step is the number of pages that stretch
            // read: 1200 before and 1350 after would give 150. The last step, which returns false,
            // is recorded too.
            const qint64 before = c.pageCacheMisses();
            more = run.step(c);
            pages.push_back(c.pageCacheMisses() - before);
        }
        return pages;
    }));
    // The total must pass 2048 pages. With stretches of at most 160 pages, that takes 13 of them
    // or more, so the limit below is tested on a long run.
    const qint64 total = std::accumulate(stretches.begin(), stretches.end(), qint64(0));
    EXPECT_GT(total, 4 * 512) << "the mirror is many stretches' worth";
    // The loop runs at least once, so the vector is not empty and max_element has an element to
    // point to.
    EXPECT_LE(*std::max_element(stretches.begin(), stretches.end()), 160)
        << "a stretch read more than its share of pages";
    await(database->close());
}

TEST_F(LocalDatabaseTest, EachTableAccessorGivesTheDatabasesOneTableObject)
{
    auto db = makeDatabase();
    QStringList names;
// Expanded once for each entry of NAVIRA_DB_TABLES. The alias line shows that equality goes by
// content and not by address: an alias made with the table's own name equals the table. The names
// are gathered in the order of the list.
#define NAVIRA_TEST_TABLE_ACCESSOR(Table, accessor)                                     \
    EXPECT_EQ(&db->accessor(), &db->table<Table>());                                    \
    EXPECT_EQ(&db->accessor(), &db->accessor());                                        \
    EXPECT_EQ(db->accessor().database(), db.get());                                     \
    EXPECT_EQ(db->accessor(), db->accessor().createAlias(db->accessor().entityName())); \
    names << db->accessor().aliasedName();
    NAVIRA_DB_TABLES(NAVIRA_TEST_TABLE_ACCESSOR)
#undef NAVIRA_TEST_TABLE_ACCESSOR
    QStringList registry;
    // The name is passed with its length, so the conversion does not depend on a terminating zero.
    for (const TableInfo &table : allTables())
        registry << QString::fromUtf8(table.name.data(), qsizetype(table.name.size()));
    // List equality includes the order, so the accessor list and the registry must name the same
    // tables in the same sequence.
    EXPECT_EQ(names, registry);
    // The literal count and end names catch a slip that both lists share; a new table means
    // changing the 22 here.
    ASSERT_EQ(names.size(), 22);
    EXPECT_EQ(names.front(), "desk_installations");
    EXPECT_EQ(names.back(), "sync_id_maps");
    auto other = makeDatabase();
    // The same table of another database object is not equal, so the owning database is part of
    // the comparison.
    EXPECT_FALSE(db->syncOutbox() == other->syncOutbox());
    await(db->close());
    await(other->close());
}

}  // namespace
}  // namespace navira::db
