#pragma once

// The cached availability, booking defaults and holiday closures as providers. The reference
// cache is re-read after every sync refresh (its writes are never announced); the holidays follow
// their table.

#include "core/db/local_database_providers.h"
#include "features/appointments/data/schedule_reference_repository.h"
#include "features/appointments/domain/booking_defaults.h"
#include "features/appointments/domain/slot_availability.h"
#include "foundation/state/async_notifier.h"
#include "foundation/state/provider.h"

#include <QDate>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace navira {

// The server's slots as read, each free or booked by the mirror's appointments, and the same
// slots indexed in the clinic zone of the read with those appointments' times. Loaded again
// after every write to the appointments: a move frees the time it left at once.
struct CachedSlots
{
    std::vector<BookableSlot> all;
    SlotIndex index;
};
using CachedSlotsPtr = std::shared_ptr<const CachedSlots>;

extern const state::Provider<std::shared_ptr<ScheduleReferenceRepository>>
    scheduleReferenceRepositoryProvider;

extern const state::NotifierProvider<state::AsyncNotifier<CachedSlotsPtr>> bookableSlotsProvider;
// The slots of one clinic day that the day grid shades (the server's, or where it published none
// those of the weekly windows), with the times blocked at the desk already blocked; loaded again
// after each sync and each change of the blocks.
extern const state::AutoDisposeNotifierFamily<state::AsyncNotifier<std::vector<BookableSlot>>,
                                              QDate>
    dayShadingSlotsProvider;
extern const state::NotifierProvider<state::AsyncNotifier<std::vector<AvailabilityWindow>>>
    availabilityWindowsProvider;
extern const state::NotifierProvider<state::AsyncNotifier<std::optional<AvailabilityScope>>>
    availabilityScopeProvider;
extern const state::NotifierProvider<state::AsyncNotifier<BookingDefaultsMap>>
    bookingDefaultsProvider;
extern const state::NotifierProvider<state::AsyncNotifier<std::vector<HolidayOccurrence>>>
    holidayOccurrencesProvider;
// The verdict per calendar day of the current occurrences (none while they load or failed).
extern const state::Provider<std::map<QDate, HolidayEntry>> dayClosuresProvider;

// Reads and parses one cache entry inside a database job (parsing 29,000 slots stays off the UI
// thread), indexing the slots in `clinicTz`.
CachedSlots readCachedSlotsIn(sql::Connection &connection, const QString &clinicTz);

}  // namespace navira
