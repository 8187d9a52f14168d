#pragma once

// Starting the four quick-create entries: each is offered while the person may open its screen
// and start its outbox action, and only hands over to the flow of the feature that owns it.

#include "core/screen/desk_feature_registry.h"
#include "features/shell/domain/quick_create_item.h"
#include "foundation/state/provider_container.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace navira {

// A therapist column of today's front desk, as the flows take it.
using QuickCreateTherapist = DeskTherapistColumn;
using QuickCreateTherapists = std::vector<DeskTherapistColumn>;

// Today's therapist columns (the front desk's snapshot of today; may be empty), waited for before
// the appointment, walk-in and block-time flows start. The front desk binds it; until then there
// are none.
using QuickCreateTherapistSource = std::function<QCoro::Task<QuickCreateTherapists>()>;
extern const state::Provider<QuickCreateTherapistSource> quickCreateTherapistsProvider;

// The day the front desk shows while it is the page on screen, read when an entry is chosen; the
// front desk binds it. None elsewhere and until then.
using QuickCreateShownDay = std::function<std::optional<QDate>()>;
extern const state::Provider<QuickCreateShownDay> quickCreateShownDayProvider;

// The name under which the feature that owns an entry's flow adds it to the feature registry
// (DeskFeatureRegistry::addQuickCreate): "appointment", "walkIn", "blockTime" or "dayNote". An
// entry whose flow no feature added does nothing.
QString quickCreateIntentName(QuickCreateIntent intent);

// False when the entry's screen is not among the permitted destinations, else whether the person
// may start its action; read at the moment of the call.
bool quickCreateEnabled(state::ProviderContainer &container, const QuickCreateItem &item);

// Why the entry may not be started now, in words for the person; none while it is enabled.
std::optional<QString> quickCreateRefusal(state::ProviderContainer &container,
                                          const QuickCreateItem &item);

// The entries that are enabled now, in list order.
std::vector<QuickCreateItem> enabledQuickCreateItems(state::ProviderContainer &container);

// Does nothing for a disabled entry. The day note starts at once; the other three wait for
// today's therapists and then start only while `context` still exists.
void invokeQuickCreate(QWidget *context,
                       state::ProviderContainer &container,
                       const QuickCreateItem &item);
void runQuickCreate(QWidget *context,
                    state::ProviderContainer &container,
                    QuickCreateIntent intent);

}  // namespace navira
