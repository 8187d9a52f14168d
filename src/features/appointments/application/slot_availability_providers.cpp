/*
 * Reads slots, availability, booking defaults and holidays from the local database and keeps them
 * loaded for the schedule. databaseNotifier runs each read as a job and repeats it after a sync
 * refresh or a write to the tables named for it. Both slot providers start from readCachedSlotsIn,
 * which joins the server's cached slots with the busy times of the mirror; the shading of a day
 * then adds the weekly windows and the blocked times. Day closures need no read of their own, as
 * they are folded from the loaded holidays.
 */
#include "features/appointments/application/slot_availability_providers.h"

#include "core/db/desk_change_set.h"
#include "core/db/tables/appointment_tables.h"
#include "core/db/tables/calendar_tables.h"
#include "core/state/table_watch.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "foundation/json/json.h"

namespace navira {

namespace {

// The database stays alive until the job ends, even when the notifier goes first.
template<typename T, typename Job>
QCoro::Task<T> readWith(std::shared_ptr<db::LocalDatabase> database, Job job)
{
    co_return co_await database->read(std::move(job));
}

// A notifier over one database job that loads again after every sync refresh and, when tables
// are named, after every committed write to them.
template<typename T, typename Job>
std::unique_ptr<state::AsyncNotifier<T>> databaseNotifier(state::Ref &ref,
                                                          QSet<QString> tables,
                                                          Job job)
{
    const std::shared_ptr<db::LocalDatabase> database = ref.watch(db::localDatabaseProvider);
    // The job is copied for each load, so it must carry what it needs by value, as the zone and
    // the day are carried below.
    auto notifier = std::make_unique<state::AsyncNotifier<T>>(
        [database, job] { return readWith<T>(database, job); });
    watchTables(ref, *database, std::move(tables), [n = notifier.get()] { n->refresh(); });
    return notifier;
}

// The weekly windows for the shading: unreadable ones leave the server's slots to shade alone.
std::vector<AvailabilityWindow> windowsOrNoneIn(sql::Connection &c)
{
    // Only a JSON error counts as no windows; a database error still leaves this function and
    // fails the whole read.
    try {
        return parseAvailabilityWindows(
            ScheduleReferenceRepository::readEntryIn(c, kAvailabilityWindowsCacheKey));
    } catch (const json::JsonError &) {
        return {};
    }
}

}  // namespace

CachedSlots readCachedSlotsIn(sql::Connection &connection, const QString &clinicTz)
{
    CachedSlots cached;
    // Kept in a local because it is needed twice: first to apply the bookings to the slots, then
    // as part of the index.
    BusyIndex busy(ScheduleReferenceRepository::busyTimesIn(connection));
    cached.all = withMirrorBookings(parseBookableSlots(ScheduleReferenceRepository::readEntryIn(
                                        connection, kBookableSlotsCacheKey)),
                                    busy);
    // Moved only after its last use above. The index is built from the slots with bookings already
    // applied, so it agrees with `all`, and it hands the busy times on to the day shading through
    // busy().
    cached.index = SlotIndex(cached.all, clinicTz, std::move(busy));
    return cached;
}

const state::Provider<std::shared_ptr<ScheduleReferenceRepository>>
    scheduleReferenceRepositoryProvider{"scheduleReferenceRepositoryProvider", [](state::Ref &ref) {
                                            return std::make_shared<ScheduleReferenceRepository>(
                                                ref.watch(db::localDatabaseProvider));
                                        }};

const state::NotifierProvider<state::AsyncNotifier<CachedSlotsPtr>> bookableSlotsProvider{
    "bookableSlotsProvider", [](state::Ref &ref) {
        // The zone is watched and then captured by value, so a change of the clinic's zone builds
        // a new notifier whose job uses the new one. Without a known zone the default applies.
        const QString zone = ref.watch(clinicTimezoneProvider).value_or(kDefaultClinicZoneName);
        return databaseNotifier<CachedSlotsPtr>(
            ref, db::tableNames<db::AppointmentsTable>(), [zone](sql::Connection &c) {
                // Readers share one const object, so handing the loaded slots around copies only a
                // pointer.
                return CachedSlotsPtr(
                    std::make_shared<const CachedSlots>(readCachedSlotsIn(c, zone)));
            });
    }};

const state::AutoDisposeNotifierFamily<state::AsyncNotifier<std::vector<BookableSlot>>, QDate>
    dayShadingSlotsProvider{
        "dayShadingSlotsProvider", [](state::Ref &ref, const QDate &day) {
            const QString zone = ref.watch(clinicTimezoneProvider).value_or(kDefaultClinicZoneName);
            return databaseNotifier<std::vector<BookableSlot>>(
                ref,
                db::tableNames<db::AvailabilityExceptionsTable, db::AppointmentsTable>(),
                [zone, day](sql::Connection &c) {
                    const CachedSlots cached = readCachedSlotsIn(c, zone);
                    std::vector<BookableSlot> daySlots;
                    const QTimeZone location = resolveLocation(zone);
                    // A slot belongs to the day on which it starts in the clinic's zone, not in
                    // UTC. At an offset of +03:30, a start at 21:30 UTC on 4 May is 01:00 on 5 May
                    // and is kept for 5 May.
                    for (const BookableSlot &slot : cached.all)
                        if (ZonedDateTime(slot.startAt, location).date() == day)
                            daySlots.push_back(slot);
                    // Works from the inside out. The bookings are applied again although
                    // `cached.all` already has them, because dayShadingSlots also works from the
                    // weekly windows, which that first pass never saw. The blocked times come
                    // last, so they act on the complete list of the day.
                    return withBlockedTimes(
                        withMirrorBookings(
                            dayShadingSlots(day, std::move(daySlots), windowsOrNoneIn(c), zone),
                            cached.index.busy()),
                        ScheduleReferenceRepository::blockedTimesIn(c, day, zone),
                        zone);
                });
        }};

const state::NotifierProvider<state::AsyncNotifier<std::vector<AvailabilityWindow>>>
    availabilityWindowsProvider{
        "availabilityWindowsProvider", [](state::Ref &ref) {
            // Unlike windowsOrNoneIn, this job lets a JSON error out, so unreadable windows end as
            // a failed load and not as an empty list. No table is named, which leaves the sync
            // refresh as the trigger.
            return databaseNotifier<std::vector<AvailabilityWindow>>(
                ref, {}, [](sql::Connection &c) {
                    return parseAvailabilityWindows(
                        ScheduleReferenceRepository::readEntryIn(c, kAvailabilityWindowsCacheKey));
                });
        }};

const state::NotifierProvider<state::AsyncNotifier<std::optional<AvailabilityScope>>>
    availabilityScopeProvider{
        "availabilityScopeProvider", [](state::Ref &ref) {
            // An error while parsing is not caught here either, so it stays distinct from a load
            // that ends with no scope.
            return databaseNotifier<std::optional<AvailabilityScope>>(
                ref, {}, [](sql::Connection &c) {
                    return parseAvailabilityScope(
                        ScheduleReferenceRepository::readEntryIn(c, kAvailabilityScopeCacheKey));
                });
        }};

const state::NotifierProvider<state::AsyncNotifier<BookingDefaultsMap>> bookingDefaultsProvider{
    "bookingDefaultsProvider", [](state::Ref &ref) {
        // Reads a cache entry as the windows and the scope do, so a write to the appointments does
        // not repeat it.
        return databaseNotifier<BookingDefaultsMap>(ref, {}, [](sql::Connection &c) {
            return parseBookingDefaults(
                ScheduleReferenceRepository::readEntryIn(c, kBookingDefaultsCacheKey));
        });
    }};

const state::NotifierProvider<state::AsyncNotifier<std::vector<HolidayOccurrence>>>
    holidayOccurrencesProvider{
        "holidayOccurrencesProvider", [](state::Ref &ref) {
            // The holidays come from a table of their own and not from a cache entry, so that
            // table is named and a committed write to it loads them again.
            return databaseNotifier<std::vector<HolidayOccurrence>>(
                ref, {QStringLiteral("holiday_occurrences")}, [](sql::Connection &c) {
                    return ScheduleReferenceRepository::holidayOccurrencesIn(c);
                });
        }};

const state::Provider<std::map<QDate, HolidayEntry>> dayClosuresProvider{
    "dayClosuresProvider", [](state::Ref &ref) {
        // Watching the notifier folds the closures again whenever its state changes.
        const auto &occurrences = ref.watch(holidayOccurrencesProvider);
        if (const auto *value = occurrences.value())
            return foldDayClosures(*value);
        // The map is empty both when there are no closures and while no holidays have loaded, so
        // an empty map alone does not prove that a day is open.
        return std::map<QDate, HolidayEntry>{};
    }};

}  // namespace navira
