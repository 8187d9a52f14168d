/*
 * Runs four simple appointment steps for the screens: confirming, completing, checking in and
 * undoing a check-in. Each public function picks its texts, whether a question comes first and
 * which service method to call, and hands them to one shared coroutine that fixes the order: ask,
 * call the service, refresh the views, show the toast. To change that order for all four steps,
 * change the shared coroutine.
 */
#include "features/schedule/presentation/appointment_lifecycle_commands.h"

#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_toast.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/schedule/schedule_texts.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace navira {

namespace {

using ServiceCall = std::function<QCoro::Task<>(AppointmentActions &, QString)>;

struct Confirmation
{
    QString label;
    QString title;
};

// The widget may be destroyed during either wait, so it is watched through a QPointer. The answer
// is still true when the view has gone by the end, because the service call has completed by then.
// An empty `confirmation` skips the question and goes straight to the service.
QCoro::Task<bool> runLifecycleCommand(QWidget *context,
                                      state::ProviderContainer &container,
                                      QString appointmentId,
                                      std::optional<Confirmation> confirmation,
                                      ServiceCall call,
                                      QString done)
{
    const QPointer<QWidget> view(context);
    if (confirmation) {
        DeskConfirmOptions options;
        options.tone = DeskConfirmTone::primary;
        const bool confirmed = co_await DeskConfirm::show(
            context, confirmation->label, confirmation->title, options);
        if (!confirmed)
            co_return false;
    }
    // The service is held for the call: the container may replace it meanwhile.
    const std::shared_ptr<AppointmentActions> actions = container.read(appointmentActionsProvider);
    // Taken before the service call, so that toasts raised while it runs have ids later than this
    // mark. Read after the call, it could no longer tell them from older ones.
    const int since = DeskToastController::lastId();
    co_await call(*actions, appointmentId);
    if (view) {
        refreshScheduleProviders(container);
        DeskSaveToast::confirm(view, since, done);
    }
    co_return true;
}

}  // namespace

QCoro::Task<bool> apptConfirm(QWidget *context,
                              state::ProviderContainer &container,
                              QString appointmentId)
{
    // Not a coroutine itself: it passes on the task of runLifecycleCommand, whose by-value
    // parameters keep the id, the texts and the call alive across its waits.
    return runLifecycleCommand(
        context,
        container,
        std::move(appointmentId),
        Confirmation{schedule_texts::kConfirmLabel, schedule_texts::kConfirmTitle},
        [](AppointmentActions &actions, QString id) -> QCoro::Task<> {
            co_await actions.markConfirmed(std::move(id));
        },
        schedule_texts::kConfirmed);
}

QCoro::Task<bool> apptComplete(QWidget *context,
                               state::ProviderContainer &container,
                               QString appointmentId)
{
    return runLifecycleCommand(
        context,
        container,
        std::move(appointmentId),
        Confirmation{schedule_texts::kCompleteLabel, schedule_texts::kCompleteTitle},
        [](AppointmentActions &actions, QString id) -> QCoro::Task<> {
            co_await actions.markDone(std::move(id));
        },
        schedule_texts::kCompleted);
}

QCoro::Task<bool> apptCheckIn(QWidget *context,
                              state::ProviderContainer &container,
                              QString appointmentId)
{
    // With no confirmation the service is called at once; apptUndoCheckIn is the way back.
    return runLifecycleCommand(
        context,
        container,
        std::move(appointmentId),
        std::nullopt,
        [](AppointmentActions &actions, QString id) -> QCoro::Task<> {
            co_await actions.markArrived(std::move(id));
        },
        schedule_texts::kCheckedIn);
}

QCoro::Task<bool> apptUndoCheckIn(QWidget *context,
                                  state::ProviderContainer &container,
                                  QString appointmentId)
{
    return runLifecycleCommand(
        context,
        container,
        std::move(appointmentId),
        std::nullopt,
        [](AppointmentActions &actions, QString id) -> QCoro::Task<> {
            co_await actions.undoArrival(std::move(id));
        },
        schedule_texts::kCheckInUndone);
}

}  // namespace navira
