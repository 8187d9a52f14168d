/*
 * Turns one stored appointment row, together with the clinic day and a permission check handed in,
 * into plain values for a view: command lists, a money card, an ending banner and short labels. No
 * state is kept between calls. isActiveAppointment is the shared gate: the button list is empty
 * without it, the menu asks it for most entries, and the money card uses it to judge whether an
 * unpaid amount matters. Both command lists pass their candidates through mayStart. For money,
 * appointmentPaymentFactsOf reads the outbox trail first, and moneyCardOf then lets a refused
 * payment outrank the row's own paid mark.
 */
#include "features/schedule/domain/appointment_panel_rules.h"

#include "core/domain/appointment_status_ui.h"
#include "core/domain/payment_method_label.h"
#include "core/l10n/l10n_texts.h"
#include "core/l10n/money_format.h"
#include "core/time/persian_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "features/appointments/domain/appointment_changes.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/schedule/appointment_panel_texts.h"
#include "foundation/json/json.h"

#include <algorithm>

namespace navira {

namespace panel_texts = appointment_panel_texts;

namespace {

// The trimmed text, or none when it is missing or only spaces. It serves both as a presence test
// (a patient id) and as the value to show (a cancellation reason), so a blank field cannot produce
// an empty line.
std::optional<QString> notBlank(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

bool mayStart(AppointmentCommand command, const DeskMayCheck &may)
{
    // A command without an action type, such as the history, needs no permission. For the others
    // an empty check counts as a refusal; testing it first also matters because calling an empty
    // std::function throws.
    const std::optional<QString> type = commandActionType(command);
    return !type || (may && may(*type));
}

}  // namespace

// These names are what the permission check receives, and the payment's name is matched again in
// appointmentPaymentFactsOf, so those two must change together. None means "no gate" to mayStart,
// so a new command that needs a permission must get its own case here.
std::optional<QString> commandActionType(AppointmentCommand command)
{
    switch (command) {
        case AppointmentCommand::checkIn:
            return QStringLiteral("CheckInAppointment");
        case AppointmentCommand::undoCheckIn:
            return QStringLiteral("UndoCheckInAppointment");
        case AppointmentCommand::confirm:
            return QStringLiteral("ConfirmAppointment");
        case AppointmentCommand::complete:
            return QStringLiteral("CompleteAppointment");
        case AppointmentCommand::noShow:
            return QStringLiteral("NoShowAppointment");
        case AppointmentCommand::reschedule:
            return QStringLiteral("RescheduleAppointment");
        case AppointmentCommand::swapTherapist:
            return QStringLiteral("SwapAppointmentTherapist");
        case AppointmentCommand::cancel:
            return QStringLiteral("CancelAppointment");
        case AppointmentCommand::addDocument:
            return QStringLiteral("RegisterPatientFile");
        case AppointmentCommand::takePayment:
            return QStringLiteral("RecordAppointmentCounterPayment");
        case AppointmentCommand::history:
            return std::nullopt;
    }
    return std::nullopt;
}

QString commandLabel(AppointmentCommand command)
{
    switch (command) {
        case AppointmentCommand::checkIn:
            return panel_texts::kCheckIn;
        case AppointmentCommand::undoCheckIn:
            return panel_texts::kUndoCheckIn;
        case AppointmentCommand::confirm:
            return panel_texts::kConfirm;
        case AppointmentCommand::complete:
            return panel_texts::kComplete;
        case AppointmentCommand::noShow:
            return panel_texts::kNoShow;
        case AppointmentCommand::reschedule:
            return panel_texts::kReschedule;
        case AppointmentCommand::swapTherapist:
            return panel_texts::kSwapTherapist;
        case AppointmentCommand::cancel:
            return panel_texts::kCancel;
        case AppointmentCommand::addDocument:
            return panel_texts::kAddDocument;
        case AppointmentCommand::takePayment:
            return panel_texts::kTakePayment;
        case AppointmentCommand::history:
            return panel_texts::kHistory;
    }
    return {};
}

bool isActiveAppointment(const db::Appointment &row)
{
    // A code that parses settles the question by itself. The row's completion and cancellation
    // times are consulted only for a code that does not.
    if (parseAppointmentStatus(row.status))
        return isActiveAppointmentStatus(row.status);
    // A code the desk does not know reads as confirmed, as the workspace reads it, unless the
    // code or the row's own times say the appointment has ended.
    return appointmentStatusDemoOf(row.status) == AppointmentStatusDemo::confirmed
           && !row.completedAt && !row.cancelledAt;
}

LocalSyncDemo panelSyncOf(const db::Appointment &row)
{
    // Tested before the sync state, so a row that is clean yet carries a conflict level still
    // shows the conflict.
    if (row.localConflictLevel != u"NONE")
        return LocalSyncDemo::conflict;
    return row.syncState == u"clean" ? LocalSyncDemo::synced : LocalSyncDemo::pending;
}

// A button is offered when its condition on the row holds and the acting person may start it; the
// order of the offer calls is the order of the result. With all permissions, a SCHEDULED row with
// a patient, not checked in and on its clinic day, gives checkIn, confirm, complete, noShow,
// reschedule, swapTherapist, cancel, addDocument. Once CONFIRMED and checked in, it gives
// undoCheckIn, complete, reschedule, swapTherapist, cancel, addDocument.
std::vector<AppointmentCommand> panelCommandsFor(const db::Appointment &row,
                                                 bool onClinicDay,
                                                 const DeskMayCheck &may)
{
    std::vector<AppointmentCommand> out;
    if (!isActiveAppointment(row))
        return out;
    const bool checkedIn = row.checkedInAt.has_value();
    const auto offer = [&](AppointmentCommand command, bool when) {
        if (when && mayStart(command, may))
            out.push_back(command);
    };
    offer(AppointmentCommand::checkIn, !checkedIn && onClinicDay);
    // Depends on the check-in alone and not on the clinic day, so a check-in left over from an
    // earlier day can still be taken back.
    offer(AppointmentCommand::undoCheckIn, checkedIn);
    offer(AppointmentCommand::confirm, row.status == QLatin1String("SCHEDULED"));
    offer(AppointmentCommand::complete, true);
    offer(AppointmentCommand::noShow, !checkedIn);
    offer(AppointmentCommand::reschedule, true);
    offer(AppointmentCommand::swapTherapist, true);
    offer(AppointmentCommand::cancel, true);
    offer(AppointmentCommand::addDocument, notBlank(row.patientId).has_value());
    return out;
}

// Entries are gathered in raw first, with the dividers between their groups, and then copied to
// out without the dividers that separate nothing. Permissions can empty a whole group, so which
// dividers are needed is known only after all offers are made. An appointment that is not active
// still gets the history, and the payment while it is payable.
std::vector<AppointmentMenuEntry> contextMenuFor(const db::Appointment &row,
                                                 bool onClinicDay,
                                                 const DeskMayCheck &may)
{
    std::vector<AppointmentMenuEntry> raw;
    const bool active = isActiveAppointment(row);
    const bool checkedIn = row.checkedInAt.has_value();
    const auto offer = [&](AppointmentCommand command, bool when, bool enabled = true) {
        if (when && mayStart(command, may))
            raw.push_back({command, enabled});
    };
    // A divider is an entry without a command, so it has no permission to ask for and is pushed
    // directly.
    const auto divider = [&](bool when) {
        if (when)
            raw.push_back({std::nullopt, false});
    };
    offer(AppointmentCommand::undoCheckIn, active && checkedIn);
    offer(AppointmentCommand::checkIn, active && !checkedIn && onClinicDay);
    // Stays in the menu but disabled once the status is CONFIRMED, while panelCommandsFor leaves
    // its button out altogether.
    offer(AppointmentCommand::confirm, active, row.status != QLatin1String("CONFIRMED"));
    offer(AppointmentCommand::complete, active);
    offer(AppointmentCommand::noShow, active && !checkedIn);
    divider(active);
    offer(AppointmentCommand::reschedule, active);
    offer(AppointmentCommand::cancel, active);
    divider(active);
    // Asks for a reason against payment instead of testing active, so an appointment that has
    // ended can still be paid when there is no such reason.
    offer(AppointmentCommand::takePayment, !appointmentUnpayableReason(row).has_value());
    offer(AppointmentCommand::swapTherapist, active);
    offer(AppointmentCommand::history, true);

    std::vector<AppointmentMenuEntry> out;
    for (const AppointmentMenuEntry &entry : raw) {
        // Skips a divider when nothing has been kept yet or when the last kept entry is itself a
        // divider. For an active appointment at a desk without any permission, raw is divider,
        // divider, history: both dividers meet an empty out, and only the history remains.
        if (!entry.command && (out.empty() || !out.back().command))
            continue;
        out.push_back(entry);
    }
    while (!out.empty() && !out.back().command)
        out.pop_back();
    return out;
}

// Compares calendar dates in the clinic zone, not the hours between the two instants. In a zone at
// UTC+3:30, 20:00 UTC is 23:30 and 21:00 UTC is 00:30 of the next date, so instants one hour apart
// can fall on different clinic days.
bool startsOnClinicDay(Instant start, Instant now, const QString &zone)
{
    return zonedWallParts(start, zone).date == zonedWallParts(now, zone).date;
}

std::optional<QString> roomLabelOf(const QString &resourceSummaryJson)
{
    json::Json summary;
    // Whatever the parser throws means no room label, so a malformed summary does not keep the
    // rest of the panel from being shown.
    try {
        summary = json::parse(resourceSummaryJson);
    } catch (...) {
        return std::nullopt;
    }
    if (!summary.is_object())
        return std::nullopt;
    // The keys stand in order of preference, and a value that is missing, not a string or blank
    // passes the turn to the next one. With a "primary_resource_label" of spaces and a "label" of
    // " 3 ", the result is "3".
    for (const char *key : {"primary_resource_label", "room_label", "label", "room"}) {
        const auto value = summary.find(key);
        if (value == summary.end() || !value->is_string())
            continue;
        const QString text = json::qstring(value->get<std::string>()).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

// Codes are compared exactly, letter case included: "ONLINE" has a badge, "online" has none.
std::optional<QString> appointmentTypeBadge(const QString &type)
{
    if (type == QLatin1String("IN_PERSON"))
        return panel_texts::kTypeInPerson;
    if (type == QLatin1String("ONLINE"))
        return panel_texts::kTypeOnline;
    if (type == QLatin1String("PHONE"))
        return panel_texts::kTypePhone;
    if (type == QLatin1String("HOME_VISIT"))
        return panel_texts::kTypeHomeVisit;
    if (type == QLatin1String("GROUP_SESSION"))
        return panel_texts::kTypeGroup;
    return std::nullopt;
}

std::optional<qint64> appointmentMinutes(Instant start, Instant end)
{
    // Integer division drops the odd seconds, so 2759 seconds give 45 minutes. Less than a minute
    // gives 0, and an end before the start gives 0 or less; both come out as none.
    const qint64 minutes = (end.toUnixSeconds() - start.toUnixSeconds()) / 60;
    return minutes > 0 ? std::optional<qint64>(minutes) : std::nullopt;
}

QString appointmentPaymentMethodLabel(const std::optional<QString> &code)
{
    // The code is not trimmed here, so a code of spaces would go on to the label lookup;
    // moneyCardOf tests it with notBlank before asking.
    if (!code || code->isEmpty())
        return QStringLiteral("—");
    return paymentMethodLabelFa(code);
}

// Walks the trail in the order given and stops at the first refused or stopped counter payment
// with a readable amount, so the caller's order decides which of several is shown. A trail with an
// accepted payment of 300000, a rejected one without an amount and a blocked one of 200000 yields
// a refusedAmount of 200000.
AppointmentPaymentFacts appointmentPaymentFactsOf(const std::vector<db::SyncOutboxData> &trail,
                                                  qint64 moneyToReturn)
{
    AppointmentPaymentFacts facts;
    facts.moneyToReturn = std::max<qint64>(moneyToReturn, 0);
    for (const db::SyncOutboxData &action : trail) {
        if (action.actionType != QLatin1String("RecordAppointmentCounterPayment"))
            continue;
        if (action.status != QLatin1String("rejected") && action.status != QLatin1String("blocked")
            && action.status != QLatin1String("conflicted"))
            continue;
        const std::optional<json::Json> payload = json::tryParse(action.payloadJson.toUtf8());
        if (!payload || !payload->is_object())
            continue;
        const auto amount = payload->find("amount");
        // Only a JSON integer counts as an amount. Text, a fraction or a missing key does not end
        // the search; the loop goes on to the next action.
        if (amount != payload->end() && amount->is_number_integer()) {
            facts.refusedAmount = amount->get<qint64>();
            break;
        }
    }
    return facts;
}

// The cases are settled in order: a refused payment, then no card at all, then the row's own
// amounts. The money to return is worded first because either card can carry it, and by itself it
// is enough to keep a card for a free or cancelled visit.
std::optional<MoneyCardView> moneyCardOf(const db::Appointment &row,
                                         const AppointmentPaymentFacts &payments)
{
    std::optional<QString> toReturn;
    if (payments.moneyToReturn > 0)
        toReturn = panel_texts::kMoneyToReturnPrefix + MoneyFormat::toman(payments.moneyToReturn)
                   + panel_texts::kMoneyToReturnSuffix;
    // A refused payment is the review's until it is closed: the row's paid mark is its own
    // optimistic write, not money the clinic received.
    if (payments.refusedAmount) {
        // paid and offersPayment keep their default of false, so this card offers no second
        // payment while the refused one is open.
        MoneyCardView card;
        card.refused = true;
        card.headline = panel_texts::kPaymentRefused + l10n_texts::kJoin
                        + MoneyFormat::toman(*payments.refusedAmount);
        card.detail = panel_texts::kPaymentRefusedDetail;
        card.moneyToReturn = toReturn;
        return card;
    }
    if (row.finalAmount <= 0 && !toReturn)
        return std::nullopt;
    // An amount not yet received matters only while the appointment is active or once it is
    // completed. In other states, the card needs a payment on the row or money to return.
    const bool shown = row.isPaid || row.amountPaid > 0 || isActiveAppointment(row)
                       || row.status == QLatin1String("COMPLETED");
    if (!shown && !toReturn)
        return std::nullopt;
    MoneyCardView card;
    card.moneyToReturn = toReturn;
    card.paid = row.isPaid;
    // A part received reads as such, with what is still due; the line below tells the whole.
    const bool partly = !row.isPaid && row.amountPaid >= 1 && row.amountPaid < row.finalAmount;
    // With a finalAmount of 500000 and 200000 received, the headline names the 300000 still due,
    // and the detail tells of 200000 received out of 500000.
    if (partly)
        card.headline = panel_texts::kPartlyPaid + l10n_texts::kJoin
                        + MoneyFormat::toman(row.finalAmount - row.amountPaid)
                        + panel_texts::kRemaining;
    else
        card.headline = (row.isPaid ? panel_texts::kPaid : panel_texts::kUnpaid) + l10n_texts::kJoin
                        + MoneyFormat::toman(row.finalAmount);
    // Joins whichever of the method and the time the row has. With neither, detail stays none
    // instead of becoming an empty text.
    if (row.isPaid) {
        QStringList parts;
        if (notBlank(row.paymentMethod))
            parts << appointmentPaymentMethodLabel(row.paymentMethod);
        if (row.paidAt)
            parts << PersianDateTime::jalaliDateTimeIsolated(*row.paidAt);
        if (!parts.isEmpty())
            card.detail = parts.join(l10n_texts::kJoin);
    } else if (row.amountPaid >= 1) {
        card.detail = MoneyFormat::toman(row.amountPaid) + panel_texts::kReceivedOf
                      + MoneyFormat::toman(row.finalAmount) + panel_texts::kReceived;
    }
    // Being payable is not enough on its own: the row must also name a patient.
    card.offersPayment
        = notBlank(row.patientId).has_value() && !appointmentUnpayableReason(row).has_value();
    return card;
}

// Chooses the lines by outcome. A status code that does not parse gives no banner, even where
// isActiveAppointment takes the row as ended from its times.
std::optional<TerminalBannerView> terminalBannerOf(const db::Appointment &row)
{
    const std::optional<AppointmentStatusUi> status = parseAppointmentStatus(row.status);
    if (!status || !isTerminal(*status))
        return std::nullopt;
    TerminalBannerView banner;
    banner.status = *status;
    banner.title = labelOf(*status);
    if (isCancelled(*status)) {
        if (row.isLateCancellation)
            banner.lines << panel_texts::kLateCancellation;
        if (const auto reason = notBlank(row.cancellationReason))
            banner.lines << *reason;
        if (row.cancelledAt)
            banner.lines << panel_texts::kCancelledAt
                                + PersianDateTime::jalaliDateTimeIsolated(*row.cancelledAt);
    } else if (*status == AppointmentStatusUi::noShow) {
        if (const auto reason = notBlank(row.noShowReason))
            banner.lines << *reason;
    } else if (*status == AppointmentStatusUi::rescheduled) {
        banner.lines << panel_texts::kRescheduledLine;
        banner.successorId = notBlank(row.rescheduledToId);
    } else if (*status == AppointmentStatusUi::refunded) {
        banner.lines << panel_texts::kRefundedLine;
    } else if (*status == AppointmentStatusUi::completed) {
        if (row.completedAt)
            banner.lines << panel_texts::kCompletedAt
                                + PersianDateTime::jalaliDateTimeIsolated(*row.completedAt);
    }
    // A title alone does not earn a banner: a no-show without a reason, or a cancellation without
    // a late mark, reason or time, ends here as none.
    if (banner.lines.isEmpty() && !banner.successorId)
        return std::nullopt;
    return banner;
}

// Any status not named here, an unknown one included, reads as queued. "conflicted" has a tone of
// its own, whereas appointmentPaymentFactsOf groups it with "rejected" and "blocked" as a refused
// payment.
TrailState trailStateOf(const QString &outboxStatus)
{
    if (outboxStatus == QLatin1String("accepted") || outboxStatus == QLatin1String("adjusted"))
        return {TrailTone::synced, panel_texts::kTrailSynced};
    if (outboxStatus == QLatin1String("conflicted"))
        return {TrailTone::review, panel_texts::kTrailReview};
    if (outboxStatus == QLatin1String("failed") || outboxStatus == QLatin1String("rejected")
        || outboxStatus == QLatin1String("discarded") || outboxStatus == QLatin1String("blocked"))
        return {TrailTone::failed, panel_texts::kTrailFailed};
    return {TrailTone::queued, panel_texts::kTrailQueued};
}

QString statusHistoryLine(const std::optional<QString> &oldStatus, const QString &newStatus)
{
    const auto label = [](const QString &code) {
        return statusCodeLabel(code);
    };
    // An empty old status is treated like a missing one, so the line does not begin with a bare
    // arrow.
    if (oldStatus && !oldStatus->isEmpty())
        return label(*oldStatus) + panel_texts::kHistoryArrow + label(newStatus);
    return label(newStatus);
}

}  // namespace navira
