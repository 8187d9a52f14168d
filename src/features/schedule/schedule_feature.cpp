// What booking brings to the application when it starts.
#include "features/schedule/schedule_feature.h"

#include "features/front_desk/application/front_desk_flows.h"
#include "features/patients/application/patient_panel_seams.h"
#include "features/schedule/presentation/schedule_flows.h"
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
                createAppointmentFlow(start.context, start.container, start.day, start.therapists);
            };
            return flows;
        });
    });
    registry.addQuickCreate(
        {quickCreateIntentName(QuickCreateIntent::appointment),
         [](const DeskQuickCreateStart &start) {
             createAppointmentFlow(
                 start.context, start.container, start.now.date(), therapistsOf(start.therapists));
         }});
}

}  // namespace navira
