#include "core/db/local_database_fixture.h"
#include "core/db/local_database_providers.h"
#include "core/db/server_rows/server_row_mappers.h"
#include "core/state/sync_refresh_counter.h"
#include "core/state/table_watch.h"
#include "core/time/zoned_wall_clock.h"
#include "support/database/row_builders.h"

#include <gtest/gtest.h>

#include <functional>

namespace navira {
namespace {

using namespace std::chrono_literals;
using Appointments = db::AppointmentsTable;

// Today and tomorrow in the clinic zone; an appointment on each, and one just after midnight in
// the clinic (still "today" in UTC).
const QDate kToday(2026, 3, 1);
const QDate kTomorrow(2026, 3, 2);
constexpr Instant kNineToday = testing::kRowBuilderInstant;
constexpr Instant kNineTomorrow = testing::kRowBuilderInstant + std::chrono::hours(24);
const Instant kHalfPastMidnightTomorrow = *Instant::parseIso(u"2026-03-01T21:00:00Z");

class KeyedChangeWatchTest : public db::LocalDatabaseFixture
{
protected:
    void SetUp() override
    {
        container.overrideWithValue(db::localDatabaseEnvironmentProvider, environment());
        database = container.read(db::localDatabaseProvider);
        const QTimeZone zone = lookupTimeZone(QStringLiteral("Asia/Tehran"));
        watches.push_back(watchChanges(
            container, *database, db::appointmentsOnDay(kToday, zone), [this] { ++todayRuns; }));
        watches.push_back(
            watchChanges(container, *database, db::appointmentsOnDay(kTomorrow, zone), [this] {
                ++tomorrowRuns;
            }));
        watches.push_back(watchTables(
            container, *database, db::tableNames<Appointments>(), [this] { ++tableRuns; }));
        watches.push_back(watchChanges(
            container, *database, db::patientWithId("patient-1"), [this] { ++patientRuns; }));
    }
    void TearDown() override { await(database->close()); }

    void write(std::function<void(sql::Connection &)> job)
    {
        await(database->transaction(std::move(job)));
    }
    // Which watchers ran since the last call: today, tomorrow, the whole table, the patient.
    std::array<int, 4> takeRuns()
    {
        const std::array<int, 4> runs{todayRuns, tomorrowRuns, tableRuns, patientRuns};
        todayRuns = tomorrowRuns = tableRuns = patientRuns = 0;
        return runs;
    }

    state::ProviderContainer container;
    std::shared_ptr<db::LocalDatabase> database;
    std::vector<state::Subscription> watches;
    int todayRuns = 0;
    int tomorrowRuns = 0;
    int tableRuns = 0;
    int patientRuns = 0;
};

using Runs = std::array<int, 4>;

TEST_F(KeyedChangeWatchTest, AChangeReRunsOnlyTheViewsOfTheKeysItTouched)
{
    write([](sql::Connection &c) {
        testing::AppointmentRowBuilder{}.id("today").startAt(kNineToday).insertInto(c);
        testing::AppointmentRowBuilder{}.id("tomorrow").startAt(kNineTomorrow).insertInto(c);
    });
    EXPECT_EQ(takeRuns(), (Runs{1, 1, 1, 0}));

    const auto setNotes = [this](const char *id) {
        write([id = QString::fromLatin1(id)](sql::Connection &c) {
            db::AppointmentsCompanion change;
            change.notes = QStringLiteral("یادداشت");
            db::update<Appointments>(c, change, db::Where<Appointments>::eq(Appointments::id, id));
        });
    };
    setNotes("tomorrow");
    EXPECT_EQ(takeRuns(), (Runs{0, 1, 1, 0})) << "tomorrow's change leaves today's view alone";
    setNotes("today");
    EXPECT_EQ(takeRuns(), (Runs{1, 0, 1, 0}));

    // Half past midnight in the clinic is tomorrow, although it is still today in UTC.
    write([](sql::Connection &c) {
        testing::AppointmentRowBuilder{}
            .id("late")
            .startAt(kHalfPastMidnightTomorrow)
            .insertInto(c);
    });
    EXPECT_EQ(takeRuns(), (Runs{0, 1, 1, 0}));

    // A move touches the day it leaves and the day it reaches.
    write([](sql::Connection &c) {
        db::AppointmentsCompanion change;
        change.startAt = kNineTomorrow + 1h;
        db::update<Appointments>(
            c, change, db::Where<Appointments>::eq(Appointments::id, QStringLiteral("today")));
    });
    EXPECT_EQ(takeRuns(), (Runs{1, 1, 1, 0}));

    // Another table's write runs none of them; a patient's runs the patient's view.
    write([](sql::Connection &c) { testing::PatientRowBuilder{}.id("patient-2").insertInto(c); });
    EXPECT_EQ(takeRuns(), (Runs{0, 0, 0, 0}));
    write([](sql::Connection &c) { testing::PatientRowBuilder{}.id("patient-1").insertInto(c); });
    EXPECT_EQ(takeRuns(), (Runs{0, 0, 0, 1}));

    // Every keyed view also re-runs after a sync run.
    raiseSyncRefresh(container);
    EXPECT_EQ(takeRuns(), (Runs{1, 1, 1, 1}));
}

TEST_F(KeyedChangeWatchTest, SyncWritesNameTheirKeysAndUnknownKeysReRunEveryView)
{
    // The server's rows come in through the sync writer, which reports nothing itself.
    write([](sql::Connection &c) {
        db::ServerRowContext context;
        context.clinicId = QStringLiteral("clinic-1");
        context.locationId = QStringLiteral("location-1");
        context.appliedAt = kNineToday;
        db::upsertServerReadModels(
            c,
            json::Json{{"appointments",
                        json::Json::array(
                            {json::Json{{"id", "server-1"},
                                        {"therapist_profile_id", "t"},
                                        {"start_at", kNineTomorrow.toIso().toStdString()},
                                        {"end_at", (kNineTomorrow + 45min).toIso().toStdString()},
                                        {"status", "SCHEDULED"}}})}},
            context);
    });
    EXPECT_EQ(takeRuns(), (Runs{0, 1, 1, 0}));

    // A write too large to follow key by key counts as touching every day.
    write([](sql::Connection &c) {
        for (int i = 0; i <= int(sql::kMostFollowedKeyValues); ++i) {
            testing::AppointmentRowBuilder{}
                .id(QStringLiteral("bulk-%1").arg(i))
                .startAt(kNineTomorrow)
                .insertInto(c);
        }
    });
    EXPECT_EQ(takeRuns(), (Runs{1, 1, 1, 0}));
}

}  // namespace
}  // namespace navira
