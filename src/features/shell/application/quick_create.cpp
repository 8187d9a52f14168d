/*
 * Decides which quick-create entries may be started now and starts the chosen one. Permissions are
 * read from the container on each call, so an entry that was enabled when listed is checked again
 * when invoked. A start finds the owning feature's flow by its intent name, notes the day on
 * screen, and passes on the container, context, server time and therapists. The two providers here
 * yield empty functions, which count as no therapists and no shown day until a feature binds them.
 */
#include "features/shell/application/quick_create.h"

#include "core/permissions/permission_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/server_time.h"
#include "features/shell/shell_texts.h"
#include "foundation/state/guarded_task.h"

#include <QWidget>

namespace navira {

namespace {

// Takes the source by value so that the coroutine frame keeps its own copy while it waits; a
// reference could dangle after the first suspension.
QCoro::Task<QuickCreateTherapists> quickCreateTherapists(QuickCreateTherapistSource source)
{
    // Calling an empty std::function would throw, so an unbound source gives an empty list
    // instead.
    if (!source)
        co_return QuickCreateTherapists{};
    co_return co_await source();
}

}  // namespace

const state::Provider<QuickCreateTherapistSource> quickCreateTherapistsProvider{
    "quickCreateTherapistsProvider", [](state::Ref &) {
        return QuickCreateTherapistSource{};
    }};

const state::Provider<QuickCreateShownDay> quickCreateShownDayProvider{
    "quickCreateShownDayProvider", [](state::Ref &) {
        return QuickCreateShownDay{};
    }};

// These names are lookup keys: a feature must register its flow under exactly the same spelling,
// or the lookup misses it and the entry does nothing.
QString quickCreateIntentName(QuickCreateIntent intent)
{
    switch (intent) {
        case QuickCreateIntent::appointment:
            return QStringLiteral("appointment");
        case QuickCreateIntent::walkIn:
            return QStringLiteral("walkIn");
        case QuickCreateIntent::blockTime:
            return QStringLiteral("blockTime");
        case QuickCreateIntent::dayNote:
            return QStringLiteral("dayNote");
    }
    return {};
}

// All conditions that the item sets must hold. An item without a destination and with an empty
// second action depends on its first action alone.
bool quickCreateEnabled(state::ProviderContainer &container, const QuickCreateItem &item)
{
    if (item.destination && !container.read(shellPermissionsProvider).contains(*item.destination))
        return false;
    if (!container.read(deskMayProvider(item.actionType)))
        return false;
    return item.alsoActionType.isEmpty() || container.read(deskMayProvider(item.alsoActionType));
}

std::optional<QString> quickCreateRefusal(state::ProviderContainer &container,
                                          const QuickCreateItem &item)
{
    if (quickCreateEnabled(container, item))
        return std::nullopt;
    return shell_texts::kQuickCreateRefusedPrefix + item.label
           + shell_texts::kQuickCreateRefusedSuffix;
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
    const DeskQuickCreate *entry = container.read(deskFeatureRegistryProvider)
                                       ->quickCreate(quickCreateIntentName(item.intent));
    // Covers both an intent that no feature registered and an entry registered with an empty
    // function.
    if (!entry || !entry->start)
        return;
    std::shared_ptr<ServerTime> serverTime = container.read(serverTimeProvider);
    // The day on screen as the entry is chosen, not after the therapists have come.
    const QuickCreateShownDay &shownDayOf = container.read(quickCreateShownDayProvider);
    const std::optional<QDate> shownDay = shownDayOf ? shownDayOf() : std::nullopt;
    // A day note needs no therapists, so it starts within this call and gets an empty list.
    if (item.intent == QuickCreateIntent::dayNote) {
        entry->start({container, context, serverTime->serverNow(), {}, shownDay});
        return;
    }
    // The callback keeps this pointer across the wait, so the container must still exist whenever
    // the context does. The flow's function is copied into the callback, which therefore does not
    // need the registry's entry later.
    state::ProviderContainer *owner = &container;
    state::runGuarded(
        context,
        quickCreateTherapists(container.read(quickCreateTherapistsProvider)),
        [context, owner, serverTime, shownDay, start = entry->start](
            QuickCreateTherapists therapists) {
            // The time is read here, after the wait, so the flow gets the time of its real start,
            // while the day stays the one seen when choosing.
            start({*owner, context, serverTime->serverNow(), std::move(therapists), shownDay});
        });
}

void runQuickCreate(QWidget *context, state::ProviderContainer &container, QuickCreateIntent intent)
{
    invokeQuickCreate(context, container, quickCreateItemFor(intent));
}

}  // namespace navira
