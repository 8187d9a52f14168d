/*
 * Checks the providers that read booking data from the local mirror: bookable slots, weekly
 * windows, booking defaults, the availability scope and day closures. Each test writes rows or
 * cached JSON into a temporary database, waits for a provider to settle and compares what it read.
 * The fixture shares one database and one provider container between those steps, and points the
 * container at the database before anything is read. A provider that has been read once loads
 * again after a later write or sync refresh, so a second read has to say how many loads it
 * expects.
 */
#include "features/appointments/application/slot_availability_providers.h"

#include "core/db/reference_cache_repository.h"
#include "core/state/sync_refresh_counter.h"
#include "foundation/time/clock.h"
#include "support/database/row_builders.h"
#include "support/database/temp_folder.h"
#include "support/database/test_mirror.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

namespace navira {
namespace {

using testing::waitForTask;

// The parse result is dereferenced without a check, so the literal has to be a well-formed ISO
// instant.
Instant utc(const char *iso)
{
    return *Instant::parseIso(QString::fromLatin1(iso));
}

class ScheduleProvidersTest : public ::testing::Test
{
public:
    ScheduleProvidersTest()
    {
        database = testing::openTestMirror(channels, folder.path(), clock);
        container.overrideWithValue(db::localDatabaseProvider, database);
    }
    // Closing is a task of its own. Waiting for it here, before any member is destroyed, keeps the
    // folder, the clock and the channels alive until the database has finished with them.
    ~ScheduleProvidersTest() override { waitForTask(database->close()); }

    template<typename Fn>
    void write(Fn fn)
    {
        testing::waitForTaskThenDrain(database->write(std::move(fn)), *database);
    }
    // The location id is derived from the clinic, so clinic "a" gets "loc-a". cache() builds it
    // the same way, which is what puts a cached payload in the scope of its connection.
    void connect(const char *id, const char *clinic, bool active, const char *connectedAt)
    {
        write([=](sql::Connection &c) {
            testing::ClinicConnectionRowBuilder{}
                .id(id)
                .clinicId(clinic)
                .locationId(QStringLiteral("loc-") + QString::fromLatin1(clinic))
                .connectedAt(utc(connectedAt))
                .isActive(active)
                .insertInto(c);
        });
    }
    void cache(const char *clinic, const QString &key, const QString &payload)
    {
        write([=](sql::Connection &c) {
            db::ReferenceCacheRepository::upsertIn(
                c,
                key,
                QString::fromLatin1(clinic),
                QStringLiteral("loc-") + QString::fromLatin1(clinic),
                payload,
                utc("2026-03-01T00:00:00Z"));
        });
    }
    void holiday(const char *id, QDate date, const char *name, bool fullDay, bool deleted = false)
    {
        // A deleted holiday is still inserted, with a deletion time, so a test can show that the
        // row is skipped rather than missing.
        write([=](sql::Connection &c) {
            testing::HolidayOccurrenceRowBuilder{}
                .id(id)
                .serverDeletedAt(deleted ? std::optional<Instant>(utc("2026-03-01T00:00:00Z"))
                                         : std::nullopt)
                // Stored as the server's bare dates are: the workstation's local midnight.
                .date(*Instant::fromDateTime(date.startOfDay()))
                .nameFa(QString::fromUtf8(name))
                .fullDay(fullDay)
                .insertInto(c);
        });
    }

    // Returns a copy of the state, since auto drops the reference, so a caller's result doesn't
    // change with the next load. If fewer loads than asked for ever happen, the loop doesn't end.
    template<typename Source>
    auto settled(const Source &source, std::uint64_t loads = 1)
    {
        auto &notifier = container.notifier(source);
        // Checking isLoading() alone isn't enough after a write: until the reload begins, the
        // state still holds the previous value and looks settled. Asking for 2 loads makes the
        // loop pass over that first result.
        while (notifier.generation() < loads || notifier.state().isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return notifier.state();
    }

    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    testing::TempFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(utc("2026-03-01T08:00:00Z"));
    std::shared_ptr<db::LocalDatabase> database;
    // Declared last, so it is destroyed first, while the database pointer and the platform fakes
    // above still exist.
    state::ProviderContainer container;
};

// Tehran is 3:30 ahead of UTC, so s1 starts at 09:30 on 1 March there, and s2, at 20:45 UTC on 28
// February, starts at 00:15 on 1 March.
const QString kSlots = QStringLiteral(
    R"([{"id":"s1","therapist_profile_id":"t1","start_at":"2026-03-01T06:00:00Z",
         "end_at":"2026-03-01T06:45:00Z","status":"free"},
        {"id":"s2","therapist_profile_id":"t1","start_at":"2026-02-28T20:45:00Z",
         "end_at":"2026-02-28T21:30:00Z","status":"free"}])");

// Neither connection is active, so the later connectedAt decides for clinic "b". Clinic "a" caches
// an empty array, so picking it by mistake would show as 0 slots instead of 2.
TEST_F(ScheduleProvidersTest, SlotsOfTheLatestConnectionWithoutAnActiveOne)
{
    connect("old", "a", false, "2026-01-01T00:00:00Z");
    connect("new", "b", false, "2026-02-01T00:00:00Z");
    cache("a", kBookableSlotsCacheKey, QStringLiteral("[]"));
    cache("b", kBookableSlotsCacheKey, kSlots);
    const auto read = settled(bookableSlotsProvider);
    ASSERT_TRUE(read.hasValue());
    const CachedSlotsPtr cached = *read.value();
    EXPECT_EQ(cached->all.size(), 2u);
    // Indexed by the clinic date in Tehran: both start on 1 March there.
    EXPECT_EQ(cached->index.day("t1", "IN_PERSON", QDate(2026, 3, 1)).size(), 2u);
    EXPECT_EQ(cached->index.day("t1", "IN_PERSON", QDate(2026, 2, 28)).size(), 0u);
}

// The active connection wins although the other one is newer. Clinic "a" has nothing cached at
// first, and that reads as empty lists and an empty scope, not as an error.
TEST_F(ScheduleProvidersTest, ActiveConnectionWinsAndSyncRefreshReadsAgain)
{
    connect("old", "a", true, "2026-01-01T00:00:00Z");
    connect("new", "b", false, "2026-02-01T00:00:00Z");
    cache("b", kBookableSlotsCacheKey, kSlots);
    EXPECT_TRUE((*settled(bookableSlotsProvider).value())->all.empty());
    EXPECT_EQ(*settled(availabilityScopeProvider).value(), std::nullopt);
    EXPECT_TRUE(settled(availabilityWindowsProvider).value()->empty());

    cache("a", kBookableSlotsCacheKey, kSlots);
    cache("a",
          kAvailabilityWindowsCacheKey,
          QStringLiteral(R"([{"therapist_profile_id":"t1","weekday":6,"start_time":"09:00",
                              "end_time":"12:00"}])"));
    // Raised after both payloads are written, so the second load of each provider finds them.
    raiseSyncRefresh(container);
    EXPECT_EQ((*settled(bookableSlotsProvider, 2).value())->all.size(), 2u);
    EXPECT_EQ(settled(availabilityWindowsProvider, 2).value()->size(), 1u);
}

// Whether a slot is taken is the mirror's appointments' to say, not the status the server
// published with it: an appointment moved away frees its slot and takes the one it lands on, at
// the write, before any sync; held slots stay held, and the weekly windows' starts follow too.
TEST_F(ScheduleProvidersTest, ASlotIsTakenWhileAnAppointmentOfTheMirrorCoversIt)
{
    connect("c", "a", true, "2026-01-01T00:00:00Z");
    cache("a",
          kBookableSlotsCacheKey,
          QStringLiteral(
              R"([{"id":"s1","therapist_profile_id":"t1","start_at":"2026-03-01T06:00:00Z",
                   "end_at":"2026-03-01T06:45:00Z","status":"free"},
                  {"id":"s2","therapist_profile_id":"t1","start_at":"2026-03-01T06:45:00Z",
                   "end_at":"2026-03-01T07:30:00Z","status":"booked"},
                  {"id":"s3","therapist_profile_id":"t1","start_at":"2026-03-01T07:30:00Z",
                   "end_at":"2026-03-01T08:15:00Z","status":"held"}])"));
    write([](sql::Connection &c) {
        testing::AppointmentRowBuilder{}
            .id("apt-1")
            .clinicId("a")
            .therapistProfileId("t1")
            .status("SCHEDULED")
            .timeSlotId(QStringLiteral("s2"))
            .startAt(utc("2026-03-01T06:45:00Z"))
            .endAt(utc("2026-03-01T07:30:00Z"))
            .insertInto(c);
    });
    // Keeps the order of the cached list, so the expected vectors read as s1, s2, s3.
    const auto statuses = [](const CachedSlotsPtr &cached) {
        std::vector<SlotStatus> all;
        for (const BookableSlot &slot : cached->all)
            all.push_back(slot.status);
        return all;
    };
    EXPECT_EQ(statuses(*settled(bookableSlotsProvider).value()),
              (std::vector<SlotStatus>{SlotStatus::free, SlotStatus::booked, SlotStatus::held}));

    // Moved from s2 onto s1.
    write([](sql::Connection &c) {
        // There is no WHERE clause because apt-1 is the only appointment so far; it has to run
        // before apt-2 is inserted. The times are bound as Unix seconds.
        c.execute("UPDATE appointments SET start_at = ?, end_at = ?, time_slot_id = 's1'",
                  utc("2026-03-01T06:00:00Z").toUnixSeconds(),
                  utc("2026-03-01T06:45:00Z").toUnixSeconds());
    });
    // The cached payload still says s1 is free and s2 booked, so the swapped statuses can come
    // only from the appointments table. No sync refresh is raised: the write itself brings the
    // second load.
    const CachedSlotsPtr moved = *settled(bookableSlotsProvider, 2).value();
    EXPECT_EQ(statuses(moved),
              (std::vector<SlotStatus>{SlotStatus::booked, SlotStatus::free, SlotStatus::held}));
    // A day the server published nothing for: the window's start the appointment covers is
    // booked, the next one free.
    const std::vector<AvailabilityWindow> windows{{"t1", 6, 9 * 60, 11 * 60, 45, "IN_PERSON"}};
    // 05:30 to 06:15 UTC is 09:00 to 09:45 in Tehran, the window's first start. The row names no
    // time slot, so the match has to come from its times.
    write([](sql::Connection &c) {
        testing::AppointmentRowBuilder{}
            .id("apt-2")
            .clinicId("a")
            .therapistProfileId("t1")
            .status("CONFIRMED")
            .startAt(utc("2026-03-08T05:30:00Z"))
            .endAt(utc("2026-03-08T06:15:00Z"))
            .insertInto(c);
    });
    const CachedSlotsPtr later = *settled(bookableSlotsProvider, 3).value();
    const std::vector<DaySlotView> views = buildDaySlotViews(
        QDate(2026, 3, 8), later->index, "t1", "IN_PERSON", windows, utc("2026-03-01T08:00:00Z"));
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].status, SlotStatus::booked);
    EXPECT_EQ(views[1].status, SlotStatus::free);
    EXPECT_EQ(buildSlotCandidates(QDate(2026, 3, 8),
                                  later->index,
                                  "t1",
                                  "IN_PERSON",
                                  windows,
                                  utc("2026-03-01T08:00:00Z"))
                  .size(),
              1u);
}

// The first payload isn't JSON at all; the second parses but has a number where the therapist id
// should be text. Both must end as errors, unlike a missing row, which reads as empty.
TEST_F(ScheduleProvidersTest, MalformedCacheFailsTheRead)
{
    connect("old", "a", true, "2026-01-01T00:00:00Z");
    cache("a", kBookableSlotsCacheKey, QStringLiteral("[{"));
    cache("a", kBookingDefaultsCacheKey, QStringLiteral(R"([{"therapist_profile_id":1}])"));
    EXPECT_TRUE(settled(bookableSlotsProvider).hasError());
    EXPECT_TRUE(settled(bookingDefaultsProvider).hasError());
}

TEST_F(ScheduleProvidersTest, BookingDefaultsOfTheConnection)
{
    connect("old", "a", true, "2026-01-01T00:00:00Z");
    cache("a",
          kBookingDefaultsCacheKey,
          QStringLiteral(R"([{"therapist_profile_id":"t1","default_session_length_min":60,
                              "price_snapshots":[{"type":"IN_PERSON","price":500000}]}])"));
    const auto defaults = *settled(bookingDefaultsProvider).value();
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(defaults.at("t1").defaultSessionLengthMin, 60);
    EXPECT_EQ(defaults.at("t1").priceFor("IN_PERSON"), 500000);
}

TEST_F(ScheduleProvidersTest, ClosuresFollowTheHolidayTable)
{
    holiday("h1", QDate(2026, 3, 21), "نوروز", true);
    holiday("h2", QDate(2026, 3, 25), "", false);
    holiday("h3", QDate(2026, 3, 26), "حذف‌شده", true, true);
    // Kept in a variable for the whole test, so the closures stay listened to between the two
    // reads.
    auto keep = container.listen(dayClosuresProvider, [] {});
    settled(holidayOccurrencesProvider);
    const auto closures = container.read(dayClosuresProvider);
    EXPECT_EQ(closures,
              (std::map<QDate, HolidayEntry>{
                  {QDate(2026, 3, 21), {true, QStringLiteral("نوروز"), false}},
                  {QDate(2026, 3, 25), {false, QStringLiteral("تعطیل"), true}}}));

    // Deleting the day's last occurrence removes its entry once the table change is read.
    write([](sql::Connection &c) {
        c.execute("UPDATE holiday_occurrences SET server_deleted_at = 1 WHERE id = 'h1'");
    });
    // The closures are read directly, without waiting, so the occurrences they derive from have to
    // finish their second load first.
    settled(holidayOccurrencesProvider, 2);
    EXPECT_EQ(container.read(dayClosuresProvider).count(QDate(2026, 3, 21)), 0u);
}

}  // namespace
}  // namespace navira
