/*
 * Starts a front desk flow by choosing its bound function from frontDeskFlowsProvider and handing
 * back that function's own task. When nothing is bound, a booking or a walk-in goes to the
 * quick-create entry in the feature registry, and the other flows end at once.
 */
#include "features/appointments/application/front_desk_flows.h"

#include "core/screen/desk_feature_registry.h"
#include "core/time/clinic_time_providers.h"
#include "foundation/state/provider_container.h"

namespace navira {

const state::Provider<FrontDeskFlows> frontDeskFlowsProvider{"frontDeskFlowsProvider",
                                                             [](state::Ref &) {
                                                                 return FrontDeskFlows{};
                                                             }};

namespace {

QCoro::Task<> nothingStarted()
{
    co_return;
}

}  // namespace

QCoro::Task<> startFrontDeskFlow(FrontDeskFlow flow, const FrontDeskFlowStart &start)
{
    const FrontDeskFlows &flows = start.container.read(frontDeskFlowsProvider);
    // The last branch takes whatever is left, so a new FrontDeskFlow value would run blockTime
    // until it gets a branch here.
    const FrontDeskFlows::Flow &bound = flow == FrontDeskFlow::createAppointment
                                            ? flows.createAppointment
                                        : flow == FrontDeskFlow::walkIn    ? flows.walkIn
                                        : flow == FrontDeskFlow::bulkShift ? flows.bulkShift
                                                                           : flows.blockTime;
    if (bound)
        return bound(start);
    // These two must leave before the intent is chosen, because the choice below has only two
    // outcomes and would open them as a walk-in.
    if (flow == FrontDeskFlow::bulkShift || flow == FrontDeskFlow::blockTime)
        return nothingStarted();
    // The quick-create names of the shell's entries.
    const QString intent = flow == FrontDeskFlow::createAppointment ? QStringLiteral("appointment")
                                                                    : QStringLiteral("walkIn");
    const DeskQuickCreate *entry
        = start.container.read(deskFeatureRegistryProvider)->quickCreate(intent);
    if (!entry || !entry->start)
        return nothingStarted();
    std::vector<DeskTherapistColumn> columns;
    for (const TherapistDemo &therapist : start.therapists)
        columns.push_back({therapist.id, therapist.name});
    // The entry gets the server's present time instead of `start.day`, and neither the initial
    // therapist nor the initial time. It is not waited for: the task returned below is already
    // complete.
    entry->start({start.container,
                  start.context,
                  start.container.read(serverTimeProvider)->serverNow(),
                  std::move(columns)});
    return nothingStarted();
}

}  // namespace navira
