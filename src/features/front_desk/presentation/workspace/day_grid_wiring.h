#pragma once

// The usual answers to the day grid's requests, for the workspace that shows it: a tap on free
// time opens the empty-slot menu (with the booking flows handed in), a drop opens the reschedule
// confirmation, and the appointment openers and the column order go where the workspace says. A
// failure of any of them is an error toast, never swallowed.

#include "features/front_desk/presentation/workspace/empty_slot_menu.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "foundation/state/provider_container.h"

#include <QPoint>
#include <QStringList>

#include <functional>

namespace navira {

struct DayGridHandlers
{
    EmptySlotFlows flows;
    // The appointment slide-over and its context menu, by appointment identifier.
    std::function<void(const QString &appointmentId)> openAppointment;
    std::function<void(const QString &appointmentId, const QPoint &globalPosition)> openMenu;
    // Saves the new column order (the workspace preferences).
    std::function<void(const QStringList &therapistIds)> saveTherapistOrder;
};

void wireDayGrid(FrontDeskDayGrid *grid,
                 state::ProviderContainer &container,
                 DayGridHandlers handlers);

}  // namespace navira
