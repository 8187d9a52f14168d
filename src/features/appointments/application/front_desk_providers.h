#pragma once

// The three snapshot providers every workspace view reads: today's (kept for the life of the
// process; the other screens take the clinic's therapist list from it), one per clinic day and
// one per run of days; and the day counts of a run of days. Each loads again after every sync
// refresh and after refreshScheduleProviders; a committed change to the appointments loads again
// only the snapshots whose days it touched.

#include "core/db/local_database_providers.h"
#include "features/appointments/data/front_desk_cache_repository.h"
#include "foundation/state/async_notifier.h"
#include "foundation/state/provider.h"
#include "foundation/state/provider_container.h"

#include <QCoroTask>
#include <QDate>

#include <compare>
#include <memory>

namespace navira {

// The clinic days from `start` up to, not including, `end`.
struct ScheduleDateRange
{
    QDate start;
    QDate end;

    bool operator==(const ScheduleDateRange &) const = default;
    bool operator<(const ScheduleDateRange &other) const
    {
        return start != other.start ? start < other.start : end < other.end;
    }
};

using FrontDeskSnapshotNotifier = state::AsyncNotifier<FrontDeskSnapshotPtr>;
using ScheduleRangeNotifier = state::AsyncNotifier<ScheduleRangeSnapshotPtr>;
using ScheduleDayCountsNotifier = state::AsyncNotifier<ScheduleDayCountsPtr>;

extern const state::Provider<std::shared_ptr<FrontDeskCacheRepository>>
    frontDeskCacheRepositoryProvider;
extern const state::NotifierProvider<FrontDeskSnapshotNotifier> frontDeskSnapshotProvider;
extern const state::AutoDisposeNotifierFamily<FrontDeskSnapshotNotifier, QDate>
    scheduleSnapshotProvider;
extern const state::AutoDisposeNotifierFamily<ScheduleRangeNotifier, ScheduleDateRange>
    scheduleRangeProvider;
// The counts per clinic date and status of a run of days (the month view's), loaded again as the
// range snapshot of the same days is.
extern const state::AutoDisposeNotifierFamily<ScheduleDayCountsNotifier, ScheduleDateRange>
    scheduleDayCountsProvider;

// Today's snapshot once it has loaded (its last data while it reloads), waiting for the first load
// when it is still under way; none when that load failed.
QCoro::Task<FrontDeskSnapshotPtr> loadedTodaySnapshot(state::ProviderContainer &container);

// After a successful change: every live snapshot loads again (each keeps its last data
// meanwhile).
void refreshScheduleProviders(state::ProviderContainer &container);

}  // namespace navira
