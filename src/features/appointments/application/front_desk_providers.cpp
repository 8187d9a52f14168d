/*
 * Loads the schedule snapshots from the mirror and decides when each must load again.
 * snapshotNotifier builds them all: it wraps a repository load in an AsyncNotifier and ties it to
 * database changes and to a shared refresh counter. appointmentsBetween supplies the filter that
 * keeps writes on other days from causing a load. Today's snapshot also remembers which date it
 * last loaded, and its load and its filter share that date.
 */
#include "features/appointments/application/front_desk_providers.h"

#include "core/state/table_watch.h"
#include "core/time/clinic_time_providers.h"

#include <QCoroSignal>

namespace navira {

namespace {

// Raised by refreshScheduleProviders; every live snapshot listens to it.
using ScheduleRefreshCounter = state::StateController<quint64>;
// The number itself has no meaning; raising it is the signal.
const state::NotifierProvider<ScheduleRefreshCounter> scheduleRefreshCounterProvider{
    "scheduleRefreshCounterProvider", [](state::Ref &) {
        return std::make_unique<ScheduleRefreshCounter>(0);
    }};

// The repository stays alive until the load ends, even when the notifier goes first.
template<typename T, typename Load>
QCoro::Task<T> loadWith(std::shared_ptr<FrontDeskCacheRepository> repository, Load load)
{
    // `load` is a parameter too, so whatever its lambda captured stays in this coroutine's frame
    // while the load is suspended.
    co_return co_await load(*repository);
}

// A snapshot notifier that loads again on a sync refresh, on refreshScheduleProviders and on a
// committed write that `touches` accepts (a write to the appointments of its days).
template<typename T, typename Load>
std::unique_ptr<state::AsyncNotifier<T>> snapshotNotifier(state::Ref &ref,
                                                          Load load,
                                                          db::DeskChangeFilter touches)
{
    const std::shared_ptr<FrontDeskCacheRepository> repository
        = ref.watch(frontDeskCacheRepositoryProvider);
    // Both captures are copied into every load, so the notifier can run it any number of times.
    auto notifier = std::make_unique<state::AsyncNotifier<T>>(
        [repository, load] { return loadWith<T>(repository, load); });
    // Moving the unique_ptr out to the caller leaves the notifier where it is, so the pointer kept
    // by both listeners stays right.
    auto *raw = notifier.get();
    watchChanges(
        ref, *ref.watch(db::localDatabaseProvider), std::move(touches), [raw] { raw->refresh(); });
    // Listened to and not watched: watching would build a new notifier and drop the data on show,
    // whereas refresh keeps it until the new load ends.
    ref.listen(scheduleRefreshCounterProvider, [raw](quint64) { raw->refresh(); });
    return notifier;
}

// Whether a write may have touched an appointment starting in [start, end) of the clinic zone
// in force when it is asked.
db::DeskChangeFilter appointmentsBetween(std::shared_ptr<const ServerTime> time,
                                         std::function<ScheduleDateRange()> days)
{
    return [time = std::move(time), days = std::move(days)](const db::DeskChangeSet &change) {
        const std::optional<QSet<QDate>> touched = change.appointmentDays(time->zone());
        // No set means the days of the write are not known, so the snapshot loads again rather
        // than risk showing old rows.
        if (!touched)
            return true;
        const ScheduleDateRange range = days();
        // The end is excluded: for the range 3 May to 5 May a write on 4 May matches and one on 5
        // May does not.
        for (const QDate &day : *touched)
            if (day >= range.start && day < range.end)
                return true;
        return false;
    };
}

}  // namespace

const state::Provider<std::shared_ptr<FrontDeskCacheRepository>> frontDeskCacheRepositoryProvider{
    "frontDeskCacheRepositoryProvider", [](state::Ref &ref) {
        return std::shared_ptr<FrontDeskCacheRepository>(
            std::make_shared<MirrorFrontDeskCacheRepository>(ref.watch(db::localDatabaseProvider),
                                                             ref.watch(serverTimeProvider)));
    }};

// Today is the clinic date of its last load: it does not move on by itself at midnight, and
// changes are matched against the day it shows.
const state::NotifierProvider<FrontDeskSnapshotNotifier> frontDeskSnapshotProvider{
    "frontDeskSnapshotProvider", [](state::Ref &ref) {
        const std::shared_ptr<const ServerTime> time = ref.watch(serverTimeProvider);
        // Shared by the load, which sets it, and the filter, which reads it at each write. Until
        // the first load starts it is a null date, and no valid day falls in the range made from
        // it. If the last load was on 4 May, a write for 5 May is ignored even after midnight,
        // until a refresh moves the date on.
        auto shown = std::make_shared<QDate>();
        return snapshotNotifier<FrontDeskSnapshotPtr>(
            ref,
            [time, shown](FrontDeskCacheRepository &repository) {
                *shown = time->serverNow().date();
                // The date is set before the read starts, so a write that arrives during the load
                // is already matched against the new day.
                return repository.load(*shown);
            },
            appointmentsBetween(time, [shown] {
                return ScheduleDateRange{*shown, shown->addDays(1)};
            }));
    }};

const state::AutoDisposeNotifierFamily<FrontDeskSnapshotNotifier, QDate> scheduleSnapshotProvider{
    "scheduleSnapshotProvider", [](state::Ref &ref, const QDate &day) {
        return snapshotNotifier<FrontDeskSnapshotPtr>(
            ref,
            [day](FrontDeskCacheRepository &repository) { return repository.load(day); },
            appointmentsBetween(ref.watch(serverTimeProvider), [day] {
                // One day becomes a half-open range: 4 May gives 4 May up to, not including, 5
                // May.
                return ScheduleDateRange{day, day.addDays(1)};
            }));
    }};

// Requests for equal ranges share one notifier, so the comparison operators of ScheduleDateRange
// must cover every field that changes what is loaded. A range whose start equals its end matches
// no known day of a write.
const state::AutoDisposeNotifierFamily<ScheduleRangeNotifier, ScheduleDateRange>
    scheduleRangeProvider{
        "scheduleRangeProvider", [](state::Ref &ref, const ScheduleDateRange &range) {
            return snapshotNotifier<ScheduleRangeSnapshotPtr>(
                ref,
                [range](FrontDeskCacheRepository &repository) {
                    return repository.loadRange(range.start, range.end);
                },
                appointmentsBetween(ref.watch(serverTimeProvider), [range] { return range; }));
        }};

const state::AutoDisposeNotifierFamily<ScheduleDayCountsNotifier, ScheduleDateRange>
    scheduleDayCountsProvider{
        "scheduleDayCountsProvider", [](state::Ref &ref, const ScheduleDateRange &range) {
            return snapshotNotifier<ScheduleDayCountsPtr>(
                ref,
                [range](FrontDeskCacheRepository &repository) {
                    return repository.loadDayCounts(range.start, range.end);
                },
                appointmentsBetween(ref.watch(serverTimeProvider), [range] { return range; }));
        }};

void refreshScheduleProviders(state::ProviderContainer &container)
{
    auto &counter = container.notifier(scheduleRefreshCounterProvider);
    // Reaches only the snapshots alive now; one opened later reads the mirror anew in its first
    // load.
    counter.setState(counter.state() + 1);
}

QCoro::Task<FrontDeskSnapshotPtr> loadedTodaySnapshot(state::ProviderContainer &container)
{
    auto &notifier = container.notifier(frontDeskSnapshotProvider);
    // The state is tested again after each signal, because a change need not mean that the load
    // has ended. A reload with earlier data skips the wait, and a failed first load leaves the
    // loop with no value, which gives nullptr.
    while (notifier.state().isLoading() && !notifier.state().hasValue())
        co_await qCoro(&notifier, &state::NotifierBase::changed);
    co_return notifier.state().hasValue() ? *notifier.state().value() : nullptr;
}

}  // namespace navira
