/*
 * Connects the day grid's signals to the menu, dialog, toast or callback that answers each. The
 * two answers that run as tasks, the empty-slot menu and the reschedule confirmation, share one
 * failure handler that turns an exception into an error toast; the other signals go straight to a
 * warning toast or to the callbacks handed in. The grid is the context object of each connection,
 * so the connections end with it, while the container is held by reference and has to outlive the
 * grid.
 */
#include "features/front_desk/presentation/workspace/day_grid_wiring.h"

#include "core/errors/desk_error_message.h"
#include "core/permissions/permission_providers.h"
#include "core/screen/desk_toast_sink.h"
#include "core/widgets/desk_toast.h"
#include "features/front_desk/front_desk_texts.h"
#include "features/front_desk/presentation/workspace/reschedule_confirm_dialog.h"
#include "foundation/state/guarded_task.h"

namespace navira {

void wireDayGrid(FrontDeskDayGrid *grid,
                 state::ProviderContainer &container,
                 DayGridHandlers handlers)
{
    // A failure that reaches the grid is shown, with its own message.
    const auto failed = [&container](std::exception_ptr error) {
        container.read(deskToastSinkProvider)->showError(deskErrorMessage(error), std::nullopt);
    };
    QObject::connect(
        grid,
        &FrontDeskDayGrid::emptySlotPicked,
        grid,
        [grid, &container, flows = handlers.flows, failed](
            const QString &therapistId, QDate day, int minute, Instant) {
            // The therapists are read from the grid's view at the tap, not when the wiring was
            // made, so a later change of the view reaches the request.
            EmptySlotRequest request{day, minute, therapistId, grid->view().therapists};
            state::runGuarded(
                grid, showEmptySlotMenu(grid, container, std::move(request), flows), [] {}, failed);
        });
    QObject::connect(
        grid,
        &FrontDeskDayGrid::rescheduleRequested,
        grid,
        [grid, &container, failed](const AppointmentDemo &appointment, Instant newStart) {
            // Checked again at the drop: the permission may have gone while the block was held.
            if (!container.read(deskMayProvider(QStringLiteral("RescheduleAppointment"))))
                return;
            state::runGuarded(
                grid,
                openRescheduleConfirm(grid, container, appointment, newStart),
                [](bool) {},
                failed);
        });
    QObject::connect(grid, &FrontDeskDayGrid::otherTherapistDropRefused, grid, [grid] {
        DeskToast::notify(grid,
                          front_desk_texts::kOtherTherapistDropMessage,
                          front_desk_texts::kOtherTherapistDropTitle,
                          DeskToastVariant::warning);
    });
    // Calling an empty std::function throws std::bad_function_call, so a handler that was left
    // unset gets no connection at all.
    if (handlers.openAppointment)
        QObject::connect(
            grid, &FrontDeskDayGrid::appointmentOpened, grid, handlers.openAppointment);
    if (handlers.openMenu)
        QObject::connect(
            grid, &FrontDeskDayGrid::appointmentMenuRequested, grid, handlers.openMenu);
    if (handlers.saveTherapistOrder)
        QObject::connect(
            grid, &FrontDeskDayGrid::therapistOrderChanged, grid, handlers.saveTherapistOrder);
}

}  // namespace navira
