/*
 * Checks the recovery taken when the key of the local mirror is incomplete, and the marker file
 * that reports it. LocalMirrorRebuild::record writes the time and the number of pending changes
 * lost, taken from the sync facts file; read gives them back and acknowledge removes the marker.
 * openSealedKeyOrRebuildMirror asks for the key and, on kEnvelopeIncomplete alone, works in a
 * fixed order: marker, database files, key, then a new key. A scripted key store logs that order,
 * since a step that fails must stop the ones after it.
 */
#include "core/db/local_mirror_rebuild.h"
#include "core/db/local_database_security_exception.h"
#include "foundation/time/clock.h"
#include "support/database/temp_folder.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>
#include <string>
#include <vector>

namespace navira::db {
namespace {

// The quarter second is there to show up in the marker: 250'000 microseconds must be written as
// .250, which a time cut to whole seconds would lose.
constexpr Instant kRebuildTime = Instant::fromMicros(1'780'000'000'250'000);

class MirrorRebuildTest : public ::testing::Test
{
public:
    void writeFile(const char *name, const std::string &content) const
    {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(content));
    }
    bool exists(const QString &name) const { return QFile::exists(folder.filePath(name)); }
    // Returns the raw text, so the tests of record fix member order and spacing too, not just the
    // parsed values.
    std::string marker() const
    {
        return folder.readFile(QString::fromLatin1(LocalMirrorRebuild::kMarkerFileName))
            .toStdString();
    }

    navira::testing::TempFolder folder;
    ManualClock clock{kRebuildTime};
};

TEST_F(MirrorRebuildTest, RecordTakesTheLostCountFromTheSyncFacts)
{
    struct Case
    {
        const char *name;
        std::optional<std::string> facts;
        const char *expectedMarker;
    };
    // A number is cut, not rounded, so 2.9 gives 2. Whatever else stands in place of a count gives
    // 0, because unreadable facts must not keep the marker from being written.
    const Case cases[] = {
        {"a count",
         R"({"last_sync_at":null,"pending_count":3,"conflict_count":1})",
         R"({"at":"2026-05-28T20:26:40.250Z","pending_count_lost":3})"},
        {"a fraction",
         R"({"pending_count":2.9})",
         R"({"at":"2026-05-28T20:26:40.250Z","pending_count_lost":2})"},
        {"no facts file",
         std::nullopt,
         R"({"at":"2026-05-28T20:26:40.250Z","pending_count_lost":0})"},
        {"a null count",
         R"({"pending_count":null})",
         R"({"at":"2026-05-28T20:26:40.250Z","pending_count_lost":0})"},
        {"a count as text",
         R"({"pending_count":"5"})",
         R"({"at":"2026-05-28T20:26:40.250Z","pending_count_lost":0})"},
        {"not JSON", "{pending", R"({"at":"2026-05-28T20:26:40.250Z","pending_count_lost":0})"},
        {"not an object", "[3]", R"({"at":"2026-05-28T20:26:40.250Z","pending_count_lost":0})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the facts of the previous case, without which the case with no file would read
        // them. The marker stays, so record also has to replace an existing one.
        QFile::remove(folder.filePath(QString::fromLatin1(LocalMirrorRebuild::kSyncFactsFileName)));
        if (c.facts)
            writeFile(LocalMirrorRebuild::kSyncFactsFileName, *c.facts);

        LocalMirrorRebuild::record(folder.path(), clock);
        EXPECT_EQ(marker(), c.expectedMarker);
    }
}

TEST_F(MirrorRebuildTest, ReadAcceptsOnlyAMarkerWithATime)
{
    struct Case
    {
        const char *name;
        std::optional<std::string> marker;
        std::optional<LocalMirrorRebuild> expected;
    };
    // The offset case names the same instant: 00:56:40.250 on the 29th less 4 h 30 min is
    // 20:26:40.250 on the 28th. A missing or null count reads as 0 and 2.5 as 2, but a count as
    // text voids the whole marker, stricter than record, which takes such a count in the facts as
    // 0.
    const Case cases[] = {
        {"a marker",
         R"({"at":"2026-05-28T20:26:40.250Z","pending_count_lost":4})",
         LocalMirrorRebuild{kRebuildTime, 4}},
        {"a time with an offset",
         R"({"at":"2026-05-29T00:56:40.250+04:30","pending_count_lost":1})",
         LocalMirrorRebuild{kRebuildTime, 1}},
        {"no count", R"({"at":"2026-05-28T20:26:40.250Z"})", LocalMirrorRebuild{kRebuildTime, 0}},
        {"a null count",
         R"({"at":"2026-05-28T20:26:40.250Z","pending_count_lost":null})",
         LocalMirrorRebuild{kRebuildTime, 0}},
        {"a fractional count",
         R"({"at":"2026-05-28T20:26:40.250Z","pending_count_lost":2.5})",
         LocalMirrorRebuild{kRebuildTime, 2}},
        {"a count as text",
         R"({"at":"2026-05-28T20:26:40.250Z","pending_count_lost":"2"})",
         std::nullopt},
        {"a time that is no date-time",
         R"({"at":"yesterday","pending_count_lost":2})",
         std::nullopt},
        {"a time as number", R"({"at":1780000000,"pending_count_lost":2})", std::nullopt},
        {"no time", R"({"pending_count_lost":2})", std::nullopt},
        {"not an object", R"(["2026-05-28T20:26:40.250Z"])", std::nullopt},
        {"not JSON", "{\"at\":", std::nullopt},
        {"no marker", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Serves as the reset between cases, and on the first pass there is no marker to remove.
        LocalMirrorRebuild::acknowledge(folder.path());
        if (c.marker)
            writeFile(LocalMirrorRebuild::kMarkerFileName, *c.marker);
        EXPECT_EQ(LocalMirrorRebuild::read(folder.path()), c.expected);
    }
}

TEST_F(MirrorRebuildTest, AcknowledgeRemovesTheMarkerAndToleratesNone)
{
    writeFile(LocalMirrorRebuild::kSyncFactsFileName, R"({"pending_count":7})");
    LocalMirrorRebuild::record(folder.path(), clock);
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    ASSERT_EQ(LocalMirrorRebuild::read(folder.path()), (LocalMirrorRebuild{kRebuildTime, 7}));

    LocalMirrorRebuild::acknowledge(folder.path());
    EXPECT_EQ(LocalMirrorRebuild::read(folder.path()), std::nullopt);
    EXPECT_NO_THROW(LocalMirrorRebuild::acknowledge(folder.path()));
}

// The key store's two operations, scripted: each call of getOrCreateSealedKey takes the next
// outcome, and the order of everything that happens is logged.
class ScriptedKeyStore
{
public:
    // An outcome is either a code to throw or nullopt for a key that opens.
    ScriptedKeyStore(MirrorRebuildTest &test, std::vector<std::optional<const char *>> outcomes)
        : m_test(test), m_outcomes(std::move(outcomes))
    {}

    QCoro::Task<QString> getOrCreate()
    {
        log.push_back("getOrCreate");
        // The index is raised before the outcome is used, so keys are numbered by call: after one
        // failure the second call returns "key-2". A call beyond the script makes at() throw
        // std::out_of_range instead of returning a key.
        const std::optional<const char *> outcome = m_outcomes.at(m_next++);
        if (outcome)
            throw LocalDatabaseSecurityException(QString::fromLatin1(*outcome));
        co_return QStringLiteral("key-%1").arg(m_next);
    }
    QCoro::Task<> deleteKey()
    {
        // Looks at the folder at the moment the key is deleted, so the log entry proves that the
        // marker was already written and the files already gone. One remaining file of the three
        // is enough for "files left".
        const bool marker = m_test.exists(QString::fromLatin1(LocalMirrorRebuild::kMarkerFileName));
        const bool files = m_test.exists(QStringLiteral("mirror.sqlite"))
                           || m_test.exists(QStringLiteral("mirror.sqlite-wal"))
                           || m_test.exists(QStringLiteral("mirror.sqlite-shm"));
        log.push_back(std::string("delete key (") + (marker ? "marker" : "no marker")
                      + (files ? ", files left)" : ", files gone)"));
        // Makes this function a coroutine; without it there is no co_ keyword in the body and no
        // task to return.
        co_return;
    }
    QString run()
    {
        // The callbacks hold this object by pointer, which is sound because the task is waited for
        // before run returns. Deletion is passed before creation, and swapping the two would still
        // compile only if their task types matched.
        return navira::testing::waitForTask(openSealedKeyOrRebuildMirror(
            m_test.folder.filePath(QStringLiteral("mirror.sqlite")),
            m_test.folder.path(),
            [this] { return deleteKey(); },
            [this] { return getOrCreate(); },
            m_test.clock));
    }

    std::vector<std::string> log;

private:
    MirrorRebuildTest &m_test;
    std::vector<std::optional<const char *>> m_outcomes;
    std::size_t m_next = 0;
};

TEST_F(MirrorRebuildTest, AnOpenableKeyRebuildsNothing)
{
    writeFile("mirror.sqlite", "data");
    ScriptedKeyStore keys(*this, {std::nullopt});
    EXPECT_EQ(keys.run(), QStringLiteral("key-1"));
    EXPECT_EQ(keys.log, std::vector<std::string>{"getOrCreate"});
    EXPECT_TRUE(exists(QStringLiteral("mirror.sqlite")));
    EXPECT_FALSE(exists(QString::fromLatin1(LocalMirrorRebuild::kMarkerFileName)));
}

TEST_F(MirrorRebuildTest, AnIncompleteKeyRecordsFirstThenDeletesAndMakesANewKey)
{
    writeFile(LocalMirrorRebuild::kSyncFactsFileName, R"({"pending_count":5})");
    for (const char *name : {"mirror.sqlite", "mirror.sqlite-wal", "mirror.sqlite-shm"})
        writeFile(name, "old");
    // A neighbour with the same beginning must survive: the rebuild removes the database, its -wal
    // and its -shm by exact name, not by prefix.
    writeFile("mirror.sqlite.bak", "not ours");
    ScriptedKeyStore keys(*this,
                          {LocalDatabaseSecurityException::kEnvelopeIncomplete, std::nullopt});

    EXPECT_EQ(keys.run(), QStringLiteral("key-2"));
    EXPECT_EQ(keys.log,
              (std::vector<std::string>{
                  "getOrCreate", "delete key (marker, files gone)", "getOrCreate"}));
    for (const char *name : {"mirror.sqlite", "mirror.sqlite-wal", "mirror.sqlite-shm"})
        EXPECT_FALSE(exists(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(exists(QStringLiteral("mirror.sqlite.bak")));
    EXPECT_EQ(LocalMirrorRebuild::read(folder.path()), (LocalMirrorRebuild{kRebuildTime, 5}));
}

TEST_F(MirrorRebuildTest, OtherFailuresPassThroughAndDeleteNothing)
{
    writeFile("mirror.sqlite", "data");
    // Only one outcome is scripted, so a second attempt would raise std::out_of_range, which the
    // handler below does not catch, and the test would fail.
    ScriptedKeyStore keys(*this, {LocalDatabaseSecurityException::kTampered});
    try {
        keys.run();
        FAIL() << "no error";
    } catch (const LocalDatabaseSecurityException &error) {
        EXPECT_EQ(error.code(), LocalDatabaseSecurityException::kTampered);
    }
    EXPECT_EQ(keys.log, std::vector<std::string>{"getOrCreate"});
    EXPECT_TRUE(exists(QStringLiteral("mirror.sqlite")));
    EXPECT_FALSE(exists(QString::fromLatin1(LocalMirrorRebuild::kMarkerFileName)));
}

TEST_F(MirrorRebuildTest, AMarkerThatCannotBeWrittenStopsTheRebuildBeforeAnyDeletion)
{
    writeFile("mirror.sqlite", "data");
    // The marker's place is taken by a folder, so it cannot be written.
    ASSERT_TRUE(
        QDir(folder.path()).mkdir(QString::fromLatin1(LocalMirrorRebuild::kMarkerFileName)));
    // The second outcome would let a rebuild succeed. If a failed marker were ignored, run would
    // return "key-2" and the expected exception would be missing.
    ScriptedKeyStore keys(*this,
                          {LocalDatabaseSecurityException::kEnvelopeIncomplete, std::nullopt});

    EXPECT_ANY_THROW(keys.run());
    EXPECT_EQ(keys.log, std::vector<std::string>{"getOrCreate"});
    EXPECT_TRUE(exists(QStringLiteral("mirror.sqlite")));
}

// A database file that cannot be deleted stops the rebuild with the key still incomplete, so the
// next opening rebuilds again instead of keying the old file with a new key.
TEST_F(MirrorRebuildTest, AFileThatResistsDeletionLeavesTheKeyIncomplete)
{
    writeFile("mirror.sqlite", "old");
    // A folder with content in the place of the log: deleting it as a file fails.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("mirror.sqlite-wal/held")));
    ScriptedKeyStore first(*this, {LocalDatabaseSecurityException::kEnvelopeIncomplete});
    EXPECT_ANY_THROW(first.run());
    // The log matters more than the exception here: it shows that deleteKey was not reached, so
    // the old key material was not exchanged while a database file remained.
    EXPECT_EQ(first.log, std::vector<std::string>{"getOrCreate"});

    ASSERT_TRUE(QDir(folder.filePath(QStringLiteral("mirror.sqlite-wal"))).removeRecursively());
    // Stands for the next opening, which finds the key still incomplete. With the obstacle gone
    // the same steps run to the end.
    ScriptedKeyStore second(*this,
                            {LocalDatabaseSecurityException::kEnvelopeIncomplete, std::nullopt});
    EXPECT_EQ(second.run(), QStringLiteral("key-2"));
    EXPECT_EQ(second.log,
              (std::vector<std::string>{
                  "getOrCreate", "delete key (marker, files gone)", "getOrCreate"}));
}

}  // namespace
}  // namespace navira::db
