#include "features/shell/application/quick_create.h"

#include "core/permissions/permission_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/server_time.h"
#include "foundation/state/guarded_task.h"

#include <QWidget>

namespace navira {

namespace {

QCoro::Task<QuickCreateTherapists> quickCreateTherapists(
    std::shared_ptr<const QuickCreateServices> services)
{
    if (!services->todayTherapists)
        co_return QuickCreateTherapists{};
    co_return co_await services->todayTherapists();
}

}  // namespace

const state::Provider<std::shared_ptr<const QuickCreateServices>> quickCreateServicesProvider{
    "quickCreateServicesProvider", [](state::Ref &) {
        return std::make_shared<const QuickCreateServices>();
    }};

bool quickCreateEnabled(state::ProviderContainer &container, const QuickCreateItem &item)
{
    if (item.destination && !container.read(shellPermissionsProvider).contains(*item.destination))
        return false;
    return container.read(deskMayProvider(item.actionType));
}

std::vector<QuickCreateItem> enabledQuickCreateItems(state::ProviderContainer &container)
{
    std::vector<QuickCreateItem> enabled;
    for (const QuickCreateItem &item : quickCreateItems())
        if (quickCreateEnabled(container, item))
            enabled.push_back(item);
    return enabled;
}

void invokeQuickCreate(QWidget *context,
                       state::ProviderContainer &container,
                       const QuickCreateItem &item)
{
    if (!quickCreateEnabled(container, item))
        return;
    std::shared_ptr<const QuickCreateServices> services
        = container.read(quickCreateServicesProvider);
    if (item.intent == QuickCreateIntent::dayNote) {
        if (services->showDayNoteModal)
            services->showDayNoteModal(context);
        return;
    }
    std::shared_ptr<ServerTime> serverTime = container.read(serverTimeProvider);
    const QuickCreateIntent intent = item.intent;
    state::runGuarded(context,
                      quickCreateTherapists(services),
                      [context, services, serverTime, intent](QuickCreateTherapists therapists) {
                          switch (intent) {
                              case QuickCreateIntent::appointment:
                                  if (services->createAppointmentFlow)
                                      services->createAppointmentFlow(
                                          context, serverTime->serverNow(), therapists);
                                  break;
                              case QuickCreateIntent::walkIn:
                                  if (services->walkInFlow)
                                      services->walkInFlow(
                                          context, serverTime->serverNow(), therapists);
                                  break;
                              case QuickCreateIntent::blockTime:
                                  if (services->openBlockTimeDialog)
                                      services->openBlockTimeDialog(context, therapists);
                                  break;
                              case QuickCreateIntent::dayNote:
                                  break;
                          }
                      });
}

void runQuickCreate(QWidget *context, state::ProviderContainer &container, QuickCreateIntent intent)
{
    invokeQuickCreate(context, container, quickCreateItemFor(intent));
}

}  // namespace navira
