#pragma once

// Starting the four quick-create entries: each is offered while the person may open its screen
// and start its outbox action, and only hands over to the flow of the feature that owns it.

#include "core/time/zoned_date_time.h"
#include "features/shell/domain/quick_create_item.h"
#include "foundation/state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace navira {

// A therapist column of today's front desk, as the flows take it.
struct QuickCreateTherapist
{
    QString id;
    QString name;

    bool operator==(const QuickCreateTherapist &) const = default;
};
using QuickCreateTherapists = std::vector<QuickCreateTherapist>;

// The flows of the front desk, booking and day notes that quick create starts. Their features
// override quickCreateServicesProvider with the real ones; an empty member does nothing.
struct QuickCreateServices
{
    // Today's therapist columns (the front desk's snapshot of today); may be empty.
    std::function<QCoro::Task<QuickCreateTherapists>()> todayTherapists;
    std::function<void(QWidget *context, ZonedDateTime start, const QuickCreateTherapists &)>
        createAppointmentFlow;
    std::function<void(QWidget *context, ZonedDateTime start, const QuickCreateTherapists &)>
        walkInFlow;
    std::function<void(QWidget *context, const QuickCreateTherapists &)> openBlockTimeDialog;
    std::function<void(QWidget *context)> showDayNoteModal;
};

extern const state::Provider<std::shared_ptr<const QuickCreateServices>>
    quickCreateServicesProvider;

// False when the entry's screen is not among the permitted destinations, else whether the person
// may start its action; read at the moment of the call.
bool quickCreateEnabled(state::ProviderContainer &container, const QuickCreateItem &item);

// The entries that are enabled now, in list order.
std::vector<QuickCreateItem> enabledQuickCreateItems(state::ProviderContainer &container);

// Does nothing for a disabled entry. The day note opens at once; the other three wait for
// today's therapists and then open only while `context` still exists.
void invokeQuickCreate(QWidget *context,
                       state::ProviderContainer &container,
                       const QuickCreateItem &item);
void runQuickCreate(QWidget *context,
                    state::ProviderContainer &container,
                    QuickCreateIntent intent);

}  // namespace navira
