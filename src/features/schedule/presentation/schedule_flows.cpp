/*
 * Runs the schedule's booking, walk-in and appointment-panel flows as coroutines that a view
 * starts and that suspend while a panel is open. Checks come first, then the panel, then the
 * write, then the refresh of the schedule providers. The panels for walk-ins, blocked time and
 * appointments are reached through providers holding opener functions, so a container can replace
 * them. Since the starting widget can be destroyed during a suspension, the booking flows follow
 * it with a QPointer and test it before using it again. The container is held by reference or
 * pointer and must outlive the flow.
 */
#include "features/schedule/presentation/schedule_flows.h"

#include "core/permissions/permission_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_toast.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/schedule/domain/appointment_draft.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/series_flows.h"
#include "features/schedule/schedule_texts.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace navira {

// The default opener shows nothing and completes at once, so awaiting it is valid even when no
// other opener is supplied.
const state::Provider<WalkInSlideoverOpener> walkInSlideoverOpenerProvider{
    "walkInSlideoverOpenerProvider", [](state::Ref &) -> WalkInSlideoverOpener {
        return [](QWidget *,
                  QDate,
                  std::optional<QString>,
                  std::optional<QTime>,
                  std::vector<TherapistDemo>) -> QCoro::Task<> {
            co_return;
        };
    }};

// The default completes at once with false and shows no dialog.
const state::Provider<BlockTimeDialogOpener> blockTimeDialogOpenerProvider{
    "blockTimeDialogOpenerProvider", [](state::Ref &) -> BlockTimeDialogOpener {
        return [](QWidget *,
                  std::vector<TherapistDemo>,
                  std::optional<QDate>,
                  std::optional<QTime>,
                  std::optional<QString>) -> QCoro::Task<bool> {
            co_return false;
        };
    }};

namespace {

// The panel the registry's opener pushed over the window, followed until it closes.
QCoro::Task<bool> openThroughRegistry(state::ProviderContainer *container,
                                      QWidget *context,
                                      QString appointmentId)
{
    // The result tells whether a panel was really opened and then closed. A missing registry, a
    // missing overlay host or a refused record gives false without waiting.
    const auto registry = container->read(deskFeatureRegistryProvider);
    DeskOverlayHost *host = context ? DeskOverlayHost::of(context) : nullptr;
    if (!registry || !host)
        co_return false;
    // openRecord returns no handle to its panel, so the new route is found by comparing the host's
    // routes before and after. With A open before and A and B after, B is the one awaited; if
    // nothing was added, the answer is false.
    const std::vector<DeskOverlayRoute *> before = host->openRoutes();
    if (!registry->openRecord(DeskRecordKind::appointment, *container, context, appointmentId))
        co_return false;
    QPointer<DeskOverlayRoute> opened;
    for (DeskOverlayRoute *route : host->openRoutes()) {
        if (std::find(before.begin(), before.end(), route) == before.end())
            opened = route;
    }
    if (!opened)
        co_return false;
    co_await opened->result();
    co_return true;
}

}  // namespace

const state::Provider<AppointmentPanelOpener> appointmentPanelOpenerProvider{
    "appointmentPanelOpenerProvider", [](state::Ref &ref) -> AppointmentPanelOpener {
        state::ProviderContainer *container = &ref.container();
        // The lambda is not a coroutine itself: it hands its captured pointer to a function that
        // takes it by value. The coroutine thus does not depend on the lambda staying alive.
        return [container](QWidget *context, QString appointmentId) {
            return openThroughRegistry(container, context, std::move(appointmentId));
        };
    }};

// Both permissions are required. walkInFlow asks this again itself and ends without a message when
// the answer is no.
bool walkInPermitted(state::ProviderContainer &container)
{
    // The second question is asked only when the first is yes.
    return container.read(deskMayProvider(QStringLiteral("CreateAppointment")))
           && container.read(deskMayProvider(QStringLiteral("CreatePatient")));
}

QCoro::Task<> createAppointmentFlow(QWidget *context,
                                    state::ProviderContainer &container,
                                    QDate day,
                                    std::vector<TherapistDemo> therapists,
                                    std::optional<PatientOption> initialPatient,
                                    std::optional<QString> initialTherapistId,
                                    std::optional<QTime> initialTime)
{
    // After any co_await below, context may point to a destroyed widget; this guarded pointer
    // turns null in that case.
    const QPointer<QWidget> view(context);
    if (therapists.empty()) {
        DeskToast::show(context, schedule_texts::kNoTherapist, DeskToastVariant::info);
        co_return;
    }
    // True means the stored series took over this request, so the booking panel must not open as
    // well.
    const bool offered = co_await offerStoredSeries(context, container);
    if (offered)
        co_return;
    if (!view)
        co_return;
    // Copied before the list is moved into the panel's inputs, because a series booking needs it
    // again after the panel has closed.
    const std::vector<TherapistDemo> listed = therapists;
    BookingSlideoverInputs inputs;
    inputs.therapists = std::move(therapists);
    inputs.day = day;
    inputs.initialTherapistId = std::move(initialTherapistId);
    inputs.initialTime = initialTime;
    inputs.initialPatient = std::move(initialPatient);
    const std::optional<AppointmentDraft> draft
        = co_await BookingSlideoverBody::show(context, container, std::move(inputs));
    // No draft means there is nothing to book.
    if (!draft || !view)
        co_return;

    // One handler covers all three modes, so a failure in any of them ends in the same toast, or
    // in silence when the view is gone. Nothing is rethrown to the caller.
    try {
        switch (draft->mode) {
            case AppointmentBookingMode::single: {
                // Held for the whole call: the container makes a new service when what it
                // follows changes.
                const std::shared_ptr<AppointmentActions> actions
                    = container.read(appointmentActionsProvider);
                // Its undo toast names the patient, day and time: the one toast of a booking.
                co_await actions->createAppointment(appointmentBookingOf(*draft));
                // The booking is already made at this point; only the refresh depends on the view
                // still being there.
                if (view)
                    refreshScheduleProviders(container);
                break;
            }
            case AppointmentBookingMode::series:
                co_await bookSeriesOf(view, container, *draft, listed);
                break;
            case AppointmentBookingMode::linkedFamily:
                co_await bookFamilyVisitOf(view, container, *draft);
                break;
        }
    } catch (...) {
        if (view)
            DeskSaveToast::showFailure(view, std::current_exception());
    }
}

QCoro::Task<> walkInFlow(QWidget *context,
                         state::ProviderContainer &container,
                         QDate day,
                         std::vector<TherapistDemo> therapists,
                         std::optional<QString> initialTherapistId,
                         std::optional<QTime> initialTime)
{
    if (!walkInPermitted(container))
        co_return;
    if (therapists.empty()) {
        DeskToast::show(context, schedule_texts::kNoTherapist, DeskToastVariant::info);
        co_return;
    }
    // Kept in a local of this coroutine, so the function object lives until the awaited panel is
    // finished, even if the provider's value changes meanwhile.
    const WalkInSlideoverOpener open = container.read(walkInSlideoverOpenerProvider);
    co_await open(context, day, std::move(initialTherapistId), initialTime, std::move(therapists));
    // The opener reports no outcome, so the refresh follows every normal return, whether or not
    // something was added. An exception from the opener skips it.
    refreshScheduleProviders(container);
}

QCoro::Task<> bookAppointmentForPatientFlow(QWidget *context,
                                            state::ProviderContainer &container,
                                            PatientOption patient)
{
    const QPointer<QWidget> view(context);
    const FrontDeskSnapshotPtr today = co_await loadedTodaySnapshot(container);
    if (!view)
        co_return;
    std::vector<TherapistDemo> therapists;
    // Without a snapshot the list stays empty, and createAppointmentFlow then shows its
    // no-therapist toast and opens no panel.
    if (today)
        therapists = today->therapists;
    // The day comes from the server's clock, so a workstation with a wrong date still books on the
    // right day.
    const QDate day = container.read(serverTimeProvider)->serverNow().date();
    // context may be passed on because view was tested after the last suspension;
    // createAppointmentFlow sets up its own guard from there.
    co_await createAppointmentFlow(context, container, day, std::move(therapists), patient);
}

}  // namespace navira
