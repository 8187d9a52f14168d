/*
 * Starts a front desk flow through the callback bound in the flows provider or, failing that,
 * through the shell's quick-create registry. A bound callback gets the whole start request; the
 * registry entry gets the container, the context, the server's time and the therapist columns.
 */
#include "features/front_desk/application/front_desk_flows.h"

#include "core/screen/desk_feature_registry.h"
#include "core/time/clinic_time_providers.h"
#include "foundation/state/provider_container.h"

namespace navira {

// Holds three empty functions unless overridden; an empty one tests false in startFrontDeskFlow
// and leads to the fallback.
const state::Provider<FrontDeskFlows> frontDeskFlowsProvider{"frontDeskFlowsProvider",
                                                             [](state::Ref &) {
                                                                 return FrontDeskFlows{};
                                                             }};

bool startFrontDeskFlow(FrontDeskFlow flow, const FrontDeskFlowStart &start)
{
    const FrontDeskFlows &flows = start.container.read(frontDeskFlowsProvider);
    const std::function<void(const FrontDeskFlowStart &)> &bound
        = flow == FrontDeskFlow::createAppointment ? flows.createAppointment
          : flow == FrontDeskFlow::walkIn          ? flows.walkIn
                                                   : flows.bulkShift;
    if (bound) {
        bound(start);
        return true;
    }
    // Has to come before the intent is chosen: a bulk shift would otherwise be looked up as
    // "walkIn".
    if (flow == FrontDeskFlow::bulkShift)
        return false;
    // The quick-create names of the shell's entries.
    const QString intent = flow == FrontDeskFlow::createAppointment ? QStringLiteral("appointment")
                                                                    : QStringLiteral("walkIn");
    const DeskQuickCreate *entry
        = start.container.read(deskFeatureRegistryProvider)->quickCreate(intent);
    // An entry without a start callback counts as no entry.
    if (!entry || !entry->start)
        return false;
    std::vector<DeskTherapistColumn> columns;
    for (const TherapistDemo &therapist : start.therapists)
        columns.push_back({therapist.id, therapist.name});
    entry->start({start.container,
                  start.context,
                  start.container.read(serverTimeProvider)->serverNow(),
                  std::move(columns)});
    return true;
}

}  // namespace navira
