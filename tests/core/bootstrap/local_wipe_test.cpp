/*
 * Checks that a wipe empties the mirror and leaves no patient text behind, in rows, index data,
 * free pages or the write-ahead log. Known texts are seeded, the wipe is run, and then either the
 * tables are read through a reopened mirror or the raw bytes of an unencrypted file are searched.
 * wipeMirrorTables() deletes the rows and compactWipedMirror() must follow it, since deleted rows
 * leave their bytes in the file. Other tests cover a reader that blocks the compaction, a hook
 * that fails, the clock offset, and the folders beside the database.
 */
#include "bootstrap_fixture.h"

#include "core/bootstrap/local_wipe.h"
#include "core/bootstrap/local_wipe_files.h"
#include "core/db/schema/schema_migrator.h"
#include "core/db/table_registry.h"
#include "core/errors/desk_exception.h"
#include "core/time/server_time.h"
#include "support/database/row_builders.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <future>
#include <map>
#include <set>
#include <thread>

namespace navira {
namespace {

using json::Json;

// What identifies patient i: a name, a phone number and a national id no other text contains.
struct SeededPatient
{
    QString name;
    QString phone;
    QString nationalId;
};

// The numbers are padded to a fixed width so that no text is part of another: patient 1 ends in
// 001 and patient 10 in 010, where a bare 1 would also be found in 10.
SeededPatient seededPatient(int i)
{
    return {QStringLiteral("Vesnadel%1").arg(i, 3, 10, QLatin1Char('0')),
            QStringLiteral("0912555%1").arg(i, 4, 10, QLatin1Char('0')),
            QStringLiteral("77%1").arg(i, 8, 10, QLatin1Char('0'))};
}

// Stays below 1000, the point at which the three-digit name suffix would grow and one name could
// contain another.
constexpr int kSeededPatients = 200;

// The seeded texts found in `bytes`, as "name 7" etc. (a count, no value, would hide which).
std::set<std::string> seededTextsIn(const QByteArray &bytes)
{
    std::set<std::string> found;
    // Searches for the UTF-8 form, so text in another encoding has to be converted by the caller
    // first.
    for (int i = 0; i < kSeededPatients; ++i) {
        const SeededPatient p = seededPatient(i);
        if (bytes.contains(p.name.toUtf8()))
            found.insert("name " + std::to_string(i));
        if (bytes.contains(p.phone.toUtf8()))
            found.insert("phone " + std::to_string(i));
        if (bytes.contains(p.nationalId.toUtf8()))
            found.insert("national id " + std::to_string(i));
    }
    return found;
}

// A file that cannot be opened gives empty bytes. That suits a log that was removed on closing,
// but a test must first show that the main file can be read, or an empty result proves nothing.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LocalWipeTest : public BootstrapFixture
{
public:
    // Rows in every declared table, by SQL name; the names come from the declarations.
    std::map<std::string, qint64> rowCounts()
    {
        return await(database->read([](sql::Connection &c) {
            std::map<std::string, qint64> counts;
            for (const db::TableInfo &table : db::allTables()) {
                const std::string name(table.name);
                counts[name] = c.queryValue("SELECT COUNT(*) FROM \"" + name + "\"")->toInt64();
            }
            // These two are counted by name, next to the tables that come from the declarations.
            counts["desktop_reference_cache"]
                = c.queryValue("SELECT COUNT(*) FROM desktop_reference_cache")->toInt64();
            counts["money_to_return"]
                = c.queryValue("SELECT COUNT(*) FROM money_to_return")->toInt64();
            return counts;
        }));
    }

    // Puts at least one row into tables that a bootstrap page does not fill, so that finding them
    // empty later means something. The installation row is the one expected to survive.
    void fillEverything()
    {
        Json data{{"patients", Json::array({patient("pat-1")})},
                  {"appointments", Json::array({appointment("apt-1")})},
                  {"local_files",
                   Json::array({{{"id", "file-1"},
                                 {"owner_user_id", "user-1"},
                                 {"file_kind", "DOCUMENT"},
                                 {"local_path", "/server/said/this"},
                                 {"sha256", "abc"},
                                 {"mime_type", "application/pdf"},
                                 {"size_bytes", 10},
                                 {"created_at", "2026-03-01T08:00:00Z"},
                                 {"upload_status", "uploaded"}}})},
                  {"bookable_slots", Json::array({{{"id", "slot-1"}}})}};
        bootstrap(std::move(data));
        addOutboxRow("act-1");
        await(database->write([t = now()](sql::Connection &c) {
            db::DeskInstallationsCompanion row;
            row.installationId = QStringLiteral("inst-1");
            row.hostPlatform = QStringLiteral("windows");
            row.machineName = QStringLiteral("desk");
            row.hostUserIdHash = QStringLiteral("h");
            row.createdAt = t;
            row.appVersion = QStringLiteral("1.0.0");
            row.dbSchemaVersion = 18;
            db::insert<db::DeskInstallationsTable>(c, row);
            db::SyncIdMapsCompanion map;
            map.localId = QStringLiteral("local-1");
            map.serverId = QStringLiteral("server-1");
            map.entityType = QStringLiteral("patient");
            map.clientActionId = QStringLiteral("act-1");
            map.mappedAt = t;
            db::insert<db::SyncIdMapsTable>(c, map);
            // Tied to the outbox row by the same action id, act-1.
            c.execute(
                "INSERT INTO money_to_return (client_action_id, clinic_id, amount, marked_at, "
                "marked_by_user_id) VALUES ('act-1', 'clinic-1', 500000, 1, 'user-1')");
        }));
    }
};

TEST_F(LocalWipeTest, EmptiesEveryTableButTheInstallationRecord)
{
    fillEverything();
    const auto before = rowCounts();
    // Without rows beforehand the zero counts below would pass for a wipe that did nothing.
    ASSERT_GT(before.at("patients"), 0);
    ASSERT_GT(before.at("local_files"), 0);
    ASSERT_GT(before.at("sync_id_maps"), 0);
    ASSERT_GT(before.at("desktop_reference_cache"), 0);
    ASSERT_GT(before.at("money_to_return"), 0);

    await(repository->clearLocalCacheForLogout());

    // Goes through every counted table, so a newly declared table is covered without a change
    // here: it has to be empty after the wipe.
    for (const auto &[table, count] : rowCounts())
        EXPECT_EQ(count, table == "desk_installations" ? 1 : 0) << table;
    // There is no "access-changed" here, since a logout is the user's own choice and demands no
    // new sign-in.
    EXPECT_EQ(
        calls,
        (std::vector<std::string>{"reset-clock", "print-jobs", "pause-files", "staged-files"}));
}

// Every table of the file, the full-text and trigram indexes' shadow tables included, read back
// through a fresh opening (a restart) with the file's own key.
TEST_F(LocalWipeTest, NoPatientTextOutlivesTheWipeInAnyTableOfTheFile)
{
    // The same texts are spread over patients, appointments and invoices, so a copy left in a
    // table other than patients is found too.
    Json patients = Json::array();
    Json appointments = Json::array();
    Json invoices = Json::array();
    for (int i = 0; i < kSeededPatients; ++i) {
        const SeededPatient p = seededPatient(i);
        const std::string id = "pat-" + std::to_string(i);
        patients.push_back({{"id", id},
                            {"first_name", p.name.toStdString()},
                            {"last_name", "Qorbanzad"},
                            {"phone", p.phone.toStdString()},
                            // The national id is what the clinic files the patient under.
                            {"file_number", p.nationalId.toStdString()}});
        Json apt = appointment(("apt-" + std::to_string(i)).c_str(), id.c_str());
        apt["patient_display_name"] = p.name.toStdString() + " Qorbanzad";
        apt["patient_phone"] = p.phone.toStdString();
        appointments.push_back(std::move(apt));
        invoices.push_back({{"id", "inv-" + std::to_string(i)},
                            {"invoice_date", "2026-03-01"},
                            {"due_date", "2026-03-08"},
                            {"patient_id", id},
                            {"invoice_number", p.nationalId.toStdString()}});
    }
    bootstrap(Json{{"patients", std::move(patients)},
                   {"appointments", std::move(appointments)},
                   {"invoice_summaries", std::move(invoices)}});
    // Shows that the seed was stored in full; otherwise the search below could come back empty for
    // the wrong reason.
    ASSERT_EQ(rowCounts().at("patients"), kSeededPatients);

    await(repository->clearLocalCacheForLogout());
    // The path is read while the database is open, because it is needed for the log after the
    // close.
    const QString path = *database->databasePath();
    await(database->close());
    database = testing::openTestMirror(channels, folder.path(), clock);

    struct Leftovers
    {
        std::map<std::string, std::set<std::string>> texts;  // by table
        std::map<std::string, qint64> segments;  // index data beyond its own bookkeeping
        // Starts at -1, so a count that was never read cannot pass for zero.
        qint64 freePages = -1;
    };
    const Leftovers left = await(database->read([](sql::Connection &c) {
        Leftovers out;
        // The names are collected first and the listing statement ends with its block, so it is no
        // longer open while the tables are read.
        std::vector<QString> tables;
        {
            auto list = c.query("SELECT name FROM sqlite_master WHERE type = 'table'");
            while (list.step())
                tables.push_back(list.text(0));
        }
        // Guards the loop below: if the index's shadow tables were not listed, their contents
        // would go unread and the test would still pass.
        EXPECT_NE(std::find(tables.begin(), tables.end(), QStringLiteral("patients_match_data")),
                  tables.end());
        for (const QString &table : tables) {
            auto rows = c.query(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
            // All cells of a table go into one buffer. The zero byte after each one keeps two
            // neighbouring cells from forming a seeded text that neither holds.
            QByteArray cells;
            while (rows.step()) {
                for (int column = 0; column < rows.columnCount(); ++column) {
                    const sql::Value value = rows.value(column);
                    // Blobs are taken as they are, since index data is stored in them; numbers and
                    // nulls add nothing but the separator.
                    if (value.type() == sql::Value::Type::Blob)
                        cells += value.toBlob();
                    else if (value.type() == sql::Value::Type::Text)
                        cells += value.toText().toUtf8();
                    cells += '\0';
                }
            }
            if (auto found = seededTextsIn(cells); !found.empty())
                out.texts[table.toStdString()] = std::move(found);
            // An index's data holds its averages (id 1) and structure (id 10) records once it is
            // empty; any other row is a segment, which keeps the terms of deleted rows.
            if (table.endsWith(QStringLiteral("_data"))) {
                const qint64 segments
                    = c.queryValue(
                           QStringLiteral("SELECT count(*) FROM \"%1\" WHERE id NOT IN (1, 10)")
                               .arg(table))
                          ->toInt64();
                if (segments > 0)
                    out.segments[table.toStdString()] = segments;
            }
        }
        out.freePages = c.queryValue("PRAGMA freelist_count")->toInt64();
        return out;
    }));

    EXPECT_TRUE(left.texts.empty()) << ::testing::PrintToString(left.texts);
    EXPECT_TRUE(left.segments.empty()) << ::testing::PrintToString(left.segments);
    // Free pages keep the bytes of the rows they held; the log keeps earlier page images.
    EXPECT_EQ(left.freePages, 0);
    // A missing log also has size 0, and that is as good as an emptied one.
    EXPECT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
}

// A mirror file without a cipher, whose bytes can be read as they are, holding the seeded
// patients in the file itself (the log checkpointed).
void seedPlainMirror(sql::Connection &c)
{
    db::configureMirrorConnection(c);
    db::migrateSchema(c);
    c.transaction([](sql::Connection &t) {
        for (int i = 0; i < kSeededPatients; ++i) {
            const SeededPatient p = seededPatient(i);
            testing::PatientRowBuilder{}
                .firstName(p.name)
                .lastName(QStringLiteral("Qorbanzad"))
                .displayName(p.name + QStringLiteral(" Qorbanzad"))
                .phone(p.phone)
                .searchText(p.name + u' ' + p.phone)
                .fileNumber(p.nationalId)
                .insertInto(t);
        }
    });
    // Moves the pages from the log into the main file and cuts the log to nothing. Without it the
    // seeded texts could still be in the log, and the search of the main file before the wipe
    // would miss them.
    c.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The same wipe on a file without a cipher: no seeded text stays in the file or its log.
TEST_F(LocalWipeTest, NoPatientTextOutlivesTheWipeInTheFileBytes)
{
    const QString path = folder.path() + QStringLiteral("/plain.sqlite");
    {
        sql::Connection c(path);
        seedPlainMirror(c);
        // Three texts for each of 200 patients make 600. This shows that the search does find them
        // in this file before the wipe.
        ASSERT_EQ(seededTextsIn(fileBytes(path)).size(), std::size_t(3 * kSeededPatients));

        // The deletes are committed before the compaction starts; the compaction runs outside
        // their transaction.
        c.transaction([](sql::Connection &t) { wipeMirrorTables(t); });
        compactWipedMirror(c);
    }
    EXPECT_EQ(seededTextsIn(fileBytes(path)), std::set<std::string>());
    EXPECT_EQ(seededTextsIn(fileBytes(path + QStringLiteral("-wal"))), std::set<std::string>());
}

// Another connection has been reading the file since before the wipe. The compaction waits until
// it lets go, and then no seeded text is left in the file or its log; a reader that does not let
// go within the wait makes the compaction fail instead of passing for done with the bytes kept.
TEST_F(LocalWipeTest, TheCompactionWaitsForAReaderAndNeverPassesForDoneWhileOneReads)
{
    // Each round has its own file, because the second one leaves seeded bytes behind on purpose.
    for (const bool letsGo : {true, false}) {
        SCOPED_TRACE(letsGo ? "the reader lets go" : "the reader holds on");
        const QString path
            = folder.path()
              + (letsGo ? QStringLiteral("/waits.sqlite") : QStringLiteral("/held.sqlite"));
        sql::Connection c(path);
        seedPlainMirror(c);

        // One promise tells the test that the reader has begun, the other tells the reader that it
        // may end.
        std::promise<void> reading;
        std::promise<void> release;
        std::thread reader([&path, &reading, letsGo, done = release.get_future()]() mutable {
            sql::Connection other(path);
            // A plain BEGIN takes no read lock. The query after it does, so the signal may be
            // given only once that query has run.
            other.execute("BEGIN");
            other.queryValue("SELECT count(*) FROM patients");
            reading.set_value();
            // The pause has to be shorter than kWipeReaderWait, but long enough for the compaction
            // to meet the reader. In the other round the reader stays until it is released.
            if (letsGo)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            else
                done.wait();
            other.execute("COMMIT");
        });
        // Without this wait the wipe and the compaction could be over before the reader opened its
        // transaction, and nothing would be tested.
        reading.get_future().wait();
        c.transaction([](sql::Connection &t) { wipeMirrorTables(t); });
        bool held = false;
        try {
            // The short limit keeps the round with the stubborn reader from lasting the full wait.
            compactWipedMirror(c, letsGo ? kWipeReaderWait : std::chrono::milliseconds(100));
        } catch (const MirrorReadersHeldException &) {
            held = true;
        }
        // Releasing and joining come before the checks: a std::thread destroyed while still
        // joinable ends the process, and the reader uses path and reading by reference.
        release.set_value();
        reader.join();

        EXPECT_EQ(held, !letsGo);
        if (letsGo) {
            EXPECT_EQ(seededTextsIn(fileBytes(path)), std::set<std::string>());
            EXPECT_EQ(seededTextsIn(fileBytes(path + QStringLiteral("-wal"))),
                      std::set<std::string>());
        } else {
            // The rows are deleted, but their bytes are still in the file. That is why the
            // compaction has to throw: the caller could not tell otherwise.
            EXPECT_FALSE(seededTextsIn(fileBytes(path)).empty())
                << "what the compaction could not free is reported, not passed over";
        }
    }
}

TEST_F(LocalWipeTest, PrintJobsThatCannotBeClearedStopTheWipeBeforeAnyTable)
{
    fillEverything();
    DesktopBootstrapHooks hooks = recordingHooks();
    // The co_return after the throw is never reached, but it makes the lambda a coroutine, so the
    // error arrives when the task is awaited, as it would from a real hook.
    hooks.clearPrivatePrintJobs = []() -> QCoro::Task<> {
        throw DeskStateException(QStringLiteral("print jobs stayed"));
        co_return;
    };
    repository = std::make_shared<DesktopBootstrapRepository>(database, clock, hooks);
    const auto before = rowCounts();

    EXPECT_TRUE(outcome(repository->clearLocalCacheForLogout()).error<DeskStateException>());
    // Compares the counts of all tables, so a wipe that had emptied even one before the hook
    // failed would show.
    EXPECT_EQ(rowCounts(), before);
}

TEST_F(LocalWipeTest, MeasuredClockOffsetIsZeroAfterTheWipe)
{
    ServerTime serverTime(clock);
    // The repository is not handed this object; installing it is what lets the wipe reach it.
    serverTime.install();
    serverTime.configureServerClock(Duration(std::chrono::seconds(4)));
    DesktopBootstrapHooks hooks = recordingHooks();
    // With the hook unset, the offset has to be reset by the repository's own default. A recording
    // hook would note the call and leave the 4 s in place.
    hooks.resetServerClock = nullptr;
    repository = std::make_shared<DesktopBootstrapRepository>(database, clock, hooks);

    await(repository->clearLocalCacheForLogout());
    EXPECT_EQ(serverTime.clockOffset(), Duration(0));
    // serverTime lives on this test's stack, so it must not stay installed after the test ends.
    serverTime.uninstall();
}

// Covers links in both positions: one deep inside a folder that is removed, and one that stands in
// place of the folder itself.
TEST_F(LocalWipeTest, OwnFoldersGoButNeverWhatALinkPointsTo)
{
    const QString support = folder.path() + QStringLiteral("/support");
    const QString outside = folder.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(support + QStringLiteral("/staged_files/nested")));
    ASSERT_TRUE(QDir().mkpath(outside));
    // The witness: had either removal followed its link, this file would be gone.
    QFile kept(outside + QStringLiteral("/keep.pdf"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    ASSERT_TRUE(QFile::link(outside, support + QStringLiteral("/staged_files/nested/link")));
    ASSERT_TRUE(QFile::link(outside, support + QStringLiteral("/print_jobs")));
    // The key that belongs to the staged files. It has to go together with them.
    secrets.values[kStagedFileKeyName] = "sealed";
    const auto storage = std::make_shared<platform::SecureStorage>(channels);

    await(evictStagedFilesFolder([support] { return support; }, storage));
    await(clearPrintJobsFolder([support] { return support; }));

    EXPECT_FALSE(QFileInfo::exists(support + QStringLiteral("/staged_files")));
    // Asks about the link itself. QFileInfo::exists() follows links and would answer for the
    // target.
    EXPECT_FALSE(QFileInfo(support + QStringLiteral("/print_jobs")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.pdf")));
    EXPECT_EQ(secrets.values.count(kStagedFileKeyName), 0u);
    // support/../outside is a real folder, so the false comes from refusing a name that leads out
    // of the support folder, not from a missing target.
    EXPECT_FALSE(removeOwnSupportFolder(support, QStringLiteral("../outside")));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

}  // namespace
}  // namespace navira
