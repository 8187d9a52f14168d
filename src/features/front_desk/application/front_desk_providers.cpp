/*
 * Provides the front desk's cached snapshots: a general one, one per day and one per date range.
 * They share one way of being built, in which a notifier loads through the cache repository and
 * refreshes when the appointments table changes or the shared refresh counter moves. Raising that
 * counter once therefore reloads the live snapshots together.
 */
#include "features/front_desk/application/front_desk_providers.h"

#include "core/state/table_watch.h"
#include "core/time/clinic_time_providers.h"

namespace navira {

namespace {

// Raised by refreshScheduleProviders; every live snapshot listens to it.
using ScheduleRefreshCounter = state::StateController<quint64>;
const state::NotifierProvider<ScheduleRefreshCounter> scheduleRefreshCounterProvider{
    "scheduleRefreshCounterProvider", [](state::Ref &) {
        return std::make_unique<ScheduleRefreshCounter>(0);
    }};

// A snapshot that comes to depend on another table needs that table here too, or changes to it
// alone will not trigger the table watch.
const QSet<QString> kSnapshotTables = {QStringLiteral("appointments")};

// The repository stays alive until the load ends, even when the notifier goes first.
template<typename T, typename Load>
QCoro::Task<T> loadWith(std::shared_ptr<FrontDeskCacheRepository> repository, Load load)
{
    // Awaiting here keeps this frame, and with it the shared_ptr, until the load ends. Returning
    // the inner task directly would release the repository at once.
    co_return co_await load(*repository);
}

// A snapshot notifier that loads again on a sync refresh, on refreshScheduleProviders and on a
// committed change of the appointments.
template<typename T, typename Load>
std::unique_ptr<state::AsyncNotifier<T>> snapshotNotifier(state::Ref &ref, Load load)
{
    const std::shared_ptr<FrontDeskCacheRepository> repository
        = ref.watch(frontDeskCacheRepositoryProvider);
    auto notifier = std::make_unique<state::AsyncNotifier<T>>(
        [repository, load] { return loadWith<T>(repository, load); });
    // Ownership leaves with the return value, but the object stays at the same address, so the
    // callbacks can hold a plain pointer. They must not run after the notifier is gone.
    auto *raw = notifier.get();
    watchTables(
        ref, *ref.watch(db::localDatabaseProvider), kSnapshotTables, [raw] { raw->refresh(); });
    ref.listen(scheduleRefreshCounterProvider, [raw](quint64) { raw->refresh(); });
    return notifier;
}

}  // namespace

const state::Provider<std::shared_ptr<FrontDeskCacheRepository>> frontDeskCacheRepositoryProvider{
    "frontDeskCacheRepositoryProvider", [](state::Ref &ref) {
        return std::shared_ptr<FrontDeskCacheRepository>(
            std::make_shared<MirrorFrontDeskCacheRepository>(ref.watch(db::localDatabaseProvider),
                                                             ref.watch(serverTimeProvider)));
    }};

const state::NotifierProvider<FrontDeskSnapshotNotifier> frontDeskSnapshotProvider{
    "frontDeskSnapshotProvider", [](state::Ref &ref) {
        return snapshotNotifier<FrontDeskSnapshotPtr>(
            ref, [](FrontDeskCacheRepository &repository) { return repository.load(); });
    }};

// The day is copied into the loader because refreshes call it again long after this reference
// parameter has ended.
const state::AutoDisposeNotifierFamily<FrontDeskSnapshotNotifier, QDate> scheduleSnapshotProvider{
    "scheduleSnapshotProvider", [](state::Ref &ref, const QDate &day) {
        return snapshotNotifier<FrontDeskSnapshotPtr>(
            ref, [day](FrontDeskCacheRepository &repository) { return repository.load(day); });
    }};

const state::AutoDisposeNotifierFamily<ScheduleRangeNotifier, ScheduleDateRange>
    scheduleRangeProvider{"scheduleRangeProvider",
                          [](state::Ref &ref, const ScheduleDateRange &range) {
                              return snapshotNotifier<ScheduleRangeSnapshotPtr>(
                                  ref, [range](FrontDeskCacheRepository &repository) {
                                      return repository.loadRange(range.start, range.end);
                                  });
                          }};

void refreshScheduleProviders(state::ProviderContainer &container)
{
    auto &counter = container.notifier(scheduleRefreshCounterProvider);
    // Listeners ignore the number and react to the change: the first call moves it from 0 to 1,
    // the next to 2.
    counter.setState(counter.state() + 1);
}

}  // namespace navira
