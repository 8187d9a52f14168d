// What booking brings to the application when it starts.
#include "features/schedule/schedule_feature.h"

#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_wall_clock.h"
#include "features/appointments/application/front_desk_flows.h"
#include "features/appointments/application/patient_picker_providers.h"
#include "features/patients/application/patient_panel_seams.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/block_time_dialog.h"
#include "features/schedule/presentation/bulk_shift_dialog.h"
#include "features/schedule/presentation/patient_picker.h"
#include "features/schedule/presentation/schedule_flows.h"
#include "features/schedule/presentation/walk_in_slideover.h"
#include "features/shell/application/quick_create.h"
#include "foundation/state/provider_container.h"

namespace navira {

namespace {

std::vector<TherapistDemo> therapistsOf(const std::vector<DeskTherapistColumn> &columns)
{
    std::vector<TherapistDemo> therapists;
    therapists.reserve(columns.size());
    for (const DeskTherapistColumn &column : columns)
        therapists.push_back({column.id, column.name, std::nullopt, 0});
    return therapists;
}

QCoro::Task<> openBlockTimeDialogFrom(FrontDeskFlowStart start)
{
    co_await openBlockTimeDialog(start.context,
                                 start.container,
                                 std::move(start.therapists),
                                 start.day,
                                 start.initialTime,
                                 std::move(start.initialTherapistId));
}

}  // namespace

void registerDeskFeature_features_schedule(DeskFeatureRegistry &registry)
{
    // A flow's task is let go on purpose: it runs on by itself and ends in its own toast, both
    // when it writes and when it fails, and stops showing things once its view is gone.
    registry.addProviderSetup([](state::ProviderContainer &container) {
        // The patient panel's "رزرو نوبت".
        container.overrideWith(
            patientBookingStarterProvider, [](state::Ref &) -> PatientBookingStarter {
                return [](QWidget *context,
                          state::ProviderContainer &c,
                          const PatientListItem &patient) {
                    bookAppointmentForPatientFlow(context,
                                                  c,
                                                  PatientOption{patient.id,
                                                                patient.displayName,
                                                                patient.fileNumber,
                                                                patient.phone,
                                                                patient.isMinor});
                };
            });
        container.overrideWith(frontDeskFlowsProvider, [](state::Ref &) {
            FrontDeskFlows flows;
            flows.createAppointment = [](const FrontDeskFlowStart &start) {
                return createAppointmentFlow(start.context,
                                             start.container,
                                             start.day,
                                             start.therapists,
                                             std::nullopt,
                                             start.initialTherapistId,
                                             start.initialTime);
            };
            flows.walkIn = [](const FrontDeskFlowStart &start) {
                return walkInFlow(start.context,
                                  start.container,
                                  start.day,
                                  start.therapists,
                                  start.initialTherapistId,
                                  start.initialTime);
            };
            // The empty-slot menu's block: that column's therapist, day and quarter hour.
            flows.blockTime = [](const FrontDeskFlowStart &start) {
                return openBlockTimeDialogFrom(start);
            };
            flows.bulkShift = [](const FrontDeskFlowStart &start) -> QCoro::Task<> {
                // Built before the await: the dialog's inputs are copied into its own frame.
                BulkShiftDialogInputs inputs{
                    start.container.read(clinicTimezoneProvider).value_or(kDefaultClinicZoneName),
                    start.appointments,
                    start.therapistId,
                    start.therapists};
                co_await openBulkShiftDialog(start.context, start.container, std::move(inputs));
            };
            return flows;
        });
        // The walk-in slide-over and the block-time dialog open over the container they were
        // bound in.
        state::ProviderContainer *bound = &container;
        container.overrideWith(walkInSlideoverOpenerProvider, [bound](state::Ref &) {
            return WalkInSlideoverOpener([bound](QWidget *context,
                                                 QDate day,
                                                 std::optional<QString> therapistId,
                                                 std::optional<QTime> time,
                                                 std::vector<TherapistDemo> therapists) {
                return openWalkInSlideover(
                    context, *bound, {std::move(therapists), day, std::move(therapistId), time});
            });
        });
        container.overrideWith(blockTimeDialogOpenerProvider, [bound](state::Ref &) {
            return BlockTimeDialogOpener([bound](QWidget *context,
                                                 std::vector<TherapistDemo> therapists,
                                                 std::optional<QDate> day,
                                                 std::optional<QTime> time,
                                                 std::optional<QString> therapistId) {
                return openBlockTimeDialog(
                    context, *bound, std::move(therapists), day, time, std::move(therapistId));
            });
        });
    });
    // The walk-in's "open appointment" opens the appointment's own panel over the container it
    // was bound in, and waits for that panel to close.
    registry.addProviderSetup([](state::ProviderContainer &container) {
        state::ProviderContainer *bound = &container;
        container.overrideWith(appointmentPanelOpenerProvider, [bound](state::Ref &) {
            return AppointmentPanelOpener([bound](QWidget *context, QString appointmentId) {
                return showAppointmentSlideover(context, *bound, std::move(appointmentId));
            });
        });
    });
    // The palette, the day grid, the week rows and the pulse open appointments here.
    registry.addRecordOpener(
        {DeskRecordKind::appointment,
         [](state::ProviderContainer &container, QWidget *context, const QString &id) {
             openAppointmentSlideover(context, container, id);
         }});
    registry.addRecordMenu({DeskRecordKind::appointment,
                            [](state::ProviderContainer &container,
                               QWidget *context,
                               const QString &id,
                               QPoint position) {
                                showAppointmentContextMenu(context, container, id, position);
                            }});
    // A booking and a walk-in open on the day the front desk shows, else today.
    registry.addQuickCreate({quickCreateIntentName(QuickCreateIntent::appointment),
                             [](const DeskQuickCreateStart &start) {
                                 createAppointmentFlow(start.context,
                                                       start.container,
                                                       start.shownDay.value_or(start.now.date()),
                                                       therapistsOf(start.therapists));
                             }});
    registry.addQuickCreate(
        {quickCreateIntentName(QuickCreateIntent::walkIn), [](const DeskQuickCreateStart &start) {
             walkInFlow(start.context,
                        start.container,
                        start.shownDay.value_or(start.now.date()),
                        therapistsOf(start.therapists));
         }});
    // No preselection: the first therapist, 09:00 to 10:00 of the day the front desk shows (a
    // block is planned for the day in view), else today.
    registry.addQuickCreate({quickCreateIntentName(QuickCreateIntent::blockTime),
                             [](const DeskQuickCreateStart &start) {
                                 const BlockTimeDialogOpener open
                                     = start.container.read(blockTimeDialogOpenerProvider);
                                 open(start.context,
                                      therapistsOf(start.therapists),
                                      start.shownDay.value_or(start.now.date()),
                                      std::nullopt,
                                      std::nullopt);
                             }});
    // The patient picker for the forms of other features (the waitlist's entry form).
    registry.addProviderSetup([](state::ProviderContainer &container) {
        container.overrideWith(patientPickerMakerProvider, [](state::Ref &) -> PatientPickerMaker {
            return [](state::ProviderContainer &c,
                      std::optional<PatientOption> selected,
                      PatientPickerChanged onChanged,
                      QWidget *parent) -> QWidget * {
                // The picker shows each choice made in it at once, as in the booking panel:
                // the host only hears of it.
                auto made = std::make_shared<PatientPicker *>(nullptr);
                auto *picker = new PatientPicker(
                    c,
                    std::move(selected),
                    [made, onChanged = std::move(onChanged)](
                        const std::optional<PatientOption> &patient) {
                        if (*made)
                            (*made)->setSelected(patient);
                        if (onChanged)
                            onChanged(patient);
                    },
                    parent);
                *made = picker;
                return picker;
            };
        });
    });
}

}  // namespace navira
