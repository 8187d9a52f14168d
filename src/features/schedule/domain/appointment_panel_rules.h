#pragma once

// What the appointment panel and its context menu show for one appointment row, decided without
// widgets: which commands are offered (by status, check-in, clinic day and the acting person's
// permissions), the room label, the money card, the outcome banner, and the labels of the local
// trail and the server's status history.

#include "core/db/tables/appointment_tables.h"
#include "core/db/tables/sync_tables.h"
#include "core/domain/appointment_status_ui.h"
#include "features/appointments/domain/appointment_demo.h"
#include "foundation/time/instant.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace navira {

enum class AppointmentCommand {
    checkIn,
    undoCheckIn,
    confirm,
    complete,
    noShow,
    reschedule,
    swapTherapist,
    cancel,
    addDocument,
    takePayment,
    history,
};

// The outbox action type whose permission gates the command; none for the history.
std::optional<QString> commandActionType(AppointmentCommand command);
QString commandLabel(AppointmentCommand command);

// Whether the acting person may start an action type (deskMayProvider's answer).
using DeskMayCheck = std::function<bool(const QString &actionType)>;

// Scheduled or confirmed; a code the desk does not know counts as confirmed unless it names a
// cancellation or the row has its completion or cancellation time.
bool isActiveAppointment(const db::Appointment &row);

// The panel's reading of the row's sync state, told in the workspace's badge words: a conflict
// only while the row carries a conflict level; otherwise synced only when the row is clean, and
// every other state (unsent, refused without a conflict, deleted by the server) is still pending.
LocalSyncDemo panelSyncOf(const db::Appointment &row);

// The panel's action buttons in their order; none for an appointment that is not active. The
// no-show is offered ahead of the start too (a patient who calls to say they will not come).
std::vector<AppointmentCommand> panelCommandsFor(const db::Appointment &row,
                                                 bool onClinicDay,
                                                 const DeskMayCheck &may);

struct AppointmentMenuEntry
{
    // None: a divider.
    std::optional<AppointmentCommand> command;
    bool enabled = true;
    bool operator==(const AppointmentMenuEntry &) const = default;
};

// The context menu's entries in their order. The change of therapist and the payment are
// offered only where the action service accepts them (an active appointment; a payable one),
// and dividers never stand first, last or twice in a row.
std::vector<AppointmentMenuEntry> contextMenuFor(const db::Appointment &row,
                                                 bool onClinicDay,
                                                 const DeskMayCheck &may);

// Whether the appointment starts on today's wall date of the clinic zone.
bool startsOnClinicDay(Instant start, Instant now, const QString &zone);

// The room of a resource summary: the first non-blank text of "primary_resource_label",
// "room_label", "label", "room", trimmed; none for anything that is not a JSON object.
std::optional<QString> roomLabelOf(const QString &resourceSummaryJson);

// The Persian label of an appointment type; none for a type outside the fixed map.
std::optional<QString> appointmentTypeBadge(const QString &type);

// The whole minutes between start and end, truncated; none when not above 0.
std::optional<qint64> appointmentMinutes(Instant start, Instant end);

// The Persian label of a payment method code: the code itself without a label, "—" without one.
QString appointmentPaymentMethodLabel(const std::optional<QString> &code);

struct MoneyCardView
{
    bool paid = false;
    QString headline;
    std::optional<QString> detail;
    // The appointment can be paid at the counter (the permission is the panel's to add).
    bool offersPayment = false;
    // A counter payment of the visit was refused or stopped and waits for the review.
    bool refused = false;
    // Money taken for the visit that is still to be given back, in words.
    std::optional<QString> moneyToReturn;
    bool operator==(const MoneyCardView &) const = default;
};

// What this desk's counter payments say of a visit beyond its row.
struct AppointmentPaymentFacts
{
    // The amount of a counter payment the server refused, or whose sending stopped, still open
    // in the review: the row may still read paid from it.
    std::optional<qint64> refusedAmount;
    // Money taken for the visit by payments the server never accepted, not yet given back.
    qint64 moneyToReturn = 0;
    bool operator==(const AppointmentPaymentFacts &) const = default;
};

// The refused counter payment among the visit's outbox actions (its trail), with the money to
// return read from its home.
AppointmentPaymentFacts appointmentPaymentFactsOf(const std::vector<db::SyncOutboxData> &trail,
                                                  qint64 moneyToReturn);

// The money card, or none when it is not shown.
std::optional<MoneyCardView> moneyCardOf(const db::Appointment &row,
                                         const AppointmentPaymentFacts &payments = {});

struct TerminalBannerView
{
    AppointmentStatusUi status = AppointmentStatusUi::completed;
    QString title;
    QStringList lines;
    std::optional<QString> successorId;
    bool operator==(const TerminalBannerView &) const = default;
};

// The outcome banner of an appointment that has ended; none when it has nothing to show.
std::optional<TerminalBannerView> terminalBannerOf(const db::Appointment &row);

enum class TrailTone { synced, review, failed, queued };
struct TrailState
{
    TrailTone tone = TrailTone::queued;
    QString label;
    bool operator==(const TrailState &) const = default;
};
// The local trail's label of an outbox row status.
TrailState trailStateOf(const QString &outboxStatus);

// One line of the status history: the new status's label, after the old one and " › " when
// there was one; a code outside the vocabulary shows as it stands.
QString statusHistoryLine(const std::optional<QString> &oldStatus, const QString &newStatus);

}  // namespace navira
