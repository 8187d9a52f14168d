// What booking brings to the application when it starts.
#include "features/schedule/schedule_feature.h"

#include "features/front_desk/application/front_desk_flows.h"
#include "features/schedule/presentation/appointment_panel.h"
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
        container.overrideWith(frontDeskFlowsProvider, [](state::Ref &) {
            FrontDeskFlows flows;
            flows.createAppointment = [](const FrontDeskFlowStart &start) {
                createAppointmentFlow(start.context, start.container, start.day, start.therapists);
            };
            return flows;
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
    registry.addQuickCreate(
        {quickCreateIntentName(QuickCreateIntent::appointment),
         [](const DeskQuickCreateStart &start) {
             createAppointmentFlow(
                 start.context, start.container, start.now.date(), therapistsOf(start.therapists));
         }});
}

}  // namespace navira
