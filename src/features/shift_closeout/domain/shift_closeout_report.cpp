/*
 * Computes the shift report from gathered inputs, judges it, and converts it to and from the row
 * that stores a day. ShiftCloseoutReport::of splits the payments, filters the notes and copies the
 * counts; verdict, open item count and labels are worked out from those fields on each call, so
 * nothing derived can go stale. shiftCloseoutSaveRow freezes these answers into columns and two
 * JSON texts, and SavedShiftCloseout::fromRow reads them back. The two must change together: both
 * rely on the same state names, JSON keys and the marker for an overflowed total.
 */
#include "features/shift_closeout/domain/shift_closeout_report.h"

#include "features/shift_closeout/shift_closeout_texts.h"
#include "foundation/json/json.h"
#include "foundation/json/json_int64.h"

#include <QDateTime>
#include <QTime>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace navira {

namespace {

// The stored grand total of a sum that left the range of the integer: no sum of amounts the
// mirror accepts (each within 10^15 either way) comes near it.
constexpr qint64 kCloseoutOverflowedTotal = std::numeric_limits<qint64>::min();

QString closeoutText(const char *text)
{
    return QString::fromUtf8(text);
}

// Nothing for text that is not JSON: the row is unreadable and reading it fails.
Json closeoutStoredJson(const QString &text, const char *column)
{
    // tryParse gives none on bad input; the column name goes into the error so that a failed read
    // points to the damaged column.
    const std::optional<Json> parsed = json::tryParse(text.toUtf8());
    if (!parsed)
        throw json::JsonError("stored close-out column is not JSON", column);
    return *parsed;
}

// Reads what shiftCloseoutSaveRow wrote, keeping the order. For example, an entry with method
// "cash" and total 500 gives ("cash", 500), and one with method "card", a null total and overflow
// true gives ("card", none).
PaymentMethodTotals closeoutMethodTotalsOf(const QString &text)
{
    const Json value = closeoutStoredJson(text, "method_totals_json");
    PaymentMethodTotals totals;
    if (!value.is_array())
        return totals;
    for (const Json &element : value) {
        if (!element.is_object())
            continue;
        QString method;
        // A missing or null method leaves the name empty and keeps the entry, so its amount is not
        // lost; any other type is an error.
        if (const auto found = element.find("method");
            found != element.end() && !found->is_null()) {
            if (!found->is_string())
                throw json::JsonError("method total without a text method", "method");
            method = json::toQString(*found);
        }
        // Starts at 0, which is what a missing or null total means. The overflow flag must be
        // tested first: an overflowed total is stored as null beside the flag, and looking at the
        // total alone would turn it into 0.
        std::optional<qint64> total = 0;
        if (const auto overflow = element.find("overflow");
            overflow != element.end() && overflow->is_boolean() && overflow->get<bool>()) {
            total.reset();
        } else if (const auto found = element.find("total");
                   found != element.end() && !found->is_null()) {
            const std::optional<qint64> number = json::int64Of(*found);
            if (!number)
                throw json::JsonError("method total without a number in range", "total");
            total = *number;
        }
        totals.emplace_back(method, total);
    }
    return totals;
}

// Gives the notes back only when the stored actor equals the one asking; otherwise the list is
// empty, not an error. The text is parsed before that test, so a column that is not JSON throws
// for any reader.
QStringList closeoutNotesOf(const QString &text, const std::optional<QString> &actorUserId)
{
    const Json value = closeoutStoredJson(text, "handoff_notes_json");
    QStringList notes;
    if (!actorUserId || !value.is_object())
        return notes;
    const auto actor = value.find("actor_user_id");
    if (actor == value.end() || !actor->is_string() || json::toQString(*actor) != *actorUserId)
        return notes;
    const auto list = value.find("notes");
    if (list == value.end() || !list->is_array())
        return notes;
    for (const Json &note : *list) {
        // An entry that is not text is skipped and the others are kept.
        if (note.is_string())
            notes << json::toQString(note);
    }
    return notes;
}

}  // namespace

// These spellings are stored in saved rows. Renaming one would make closeoutSyncStateOfName read
// older saves as pending.
QString closeoutSyncStateName(CloseoutSyncState state)
{
    switch (state) {
        case CloseoutSyncState::settled:
            return QStringLiteral("settled");
        case CloseoutSyncState::conflicted:
            return QStringLiteral("conflicted");
        case CloseoutSyncState::pending:
            break;
    }
    return QStringLiteral("pending");
}

CloseoutSyncState closeoutSyncStateOfName(const QString &name)
{
    // The match is exact, including case.
    if (name == u"settled")
        return CloseoutSyncState::settled;
    if (name == u"conflicted")
        return CloseoutSyncState::conflicted;
    return CloseoutSyncState::pending;
}

CloseoutPayments CloseoutPayments::of(const std::vector<PaymentListItem> &items)
{
    CloseoutPayments payments;
    // Both totals are taken over the whole list, before money to return is split off, so leaving
    // payments out of the sums is up to these two functions and not to the loop below.
    payments.grandTotal = paymentsGrandTotal(items);
    payments.methodTotals = paymentsMethodTotals(items);
    for (const PaymentListItem &item : items) {
        // A receipt still on its way, or a mirrored one whose copies the server has yet to
        // settle, may change with a sync. A counter payment the server refused or whose sending
        // stopped waits for the review instead (the open work names it), and money to return is
        // refused for good: neither is takings nor a receipt the next sync may bring.
        const bool toReturn = item.saveState.kind == PaymentSaveKind::toReturn;
        // The action id tells the two kinds of review apart: with one, the payment was made at
        // this counter and is not pending; without one, it is a mirrored receipt and counts as
        // pending.
        const bool refusedAtCounter
            = item.saveState.kind == PaymentSaveKind::needsReview && item.clientActionId;
        // Take one synced payment, one on its way, one needing review with an action id, one
        // needing review without, and one to return: pendingCount becomes 2, items holds 4 and
        // toReturn holds 1.
        payments.pendingCount
            += item.saveState.kind != PaymentSaveKind::synced && !toReturn && !refusedAtCounter ? 1
                                                                                                : 0;
        if (toReturn)
            payments.toReturn.push_back(item);
        else
            payments.items.push_back(item);
    }
    payments.toReturnCount = qint64(payments.toReturn.size());
    return payments;
}

QStringList closeoutHandoffNotes(const std::vector<DayNote> &notes)
{
    QStringList bodies;
    for (const DayNote &note : notes) {
        if (note.refused)
            continue;
        // Trimmed before the test, so a note of spaces alone is dropped as well.
        const QString body = note.body.trimmed();
        if (!body.isEmpty())
            bodies << body;
    }
    return bodies;
}

// The same instant serves as the time of the report and as the moment DayAttention judges the
// appointments by, so the list of overdue ones matches the time shown on the report.
ShiftCloseoutReport ShiftCloseoutReport::of(const CloseoutInputs &inputs)
{
    ShiftCloseoutReport report;
    report.day = inputs.day;
    report.timeZone = inputs.timeZone;
    report.clinicName = inputs.clinicName;
    report.locationName = inputs.locationName;
    report.generatedAt = inputs.now;
    report.operatorName = inputs.operatorName;
    report.attention = DayAttention::of(inputs.appointments, inputs.now);
    report.payments = CloseoutPayments::of(inputs.payments);
    report.queuedCount = inputs.queuedCount;
    report.conflictCount = inputs.conflictCount;
    report.rejectedCount = inputs.rejectedCount;
    report.syncDegraded = inputs.syncDegraded;
    report.lastSyncLabel = inputs.lastSyncLabel;
    report.handoffNotes = closeoutHandoffNotes(inputs.notes);
    return report;
}

CloseoutSyncState ShiftCloseoutReport::verdict() const
{
    // The order of the tests is the rule: conflicts and rejections outrank waiting changes, so 4
    // queued and 1 rejected is conflicted. A degraded sync is pending even with an empty queue.
    if (conflictCount > 0 || rejectedCount > 0)
        return CloseoutSyncState::conflicted;
    if (queuedCount > 0 || syncDegraded)
        return CloseoutSyncState::pending;
    return CloseoutSyncState::settled;
}

// Overdue 2, unpaid 1, conflicts 1, rejected 0 and money to return 1 make 5. The parts are simply
// added, so an appointment found in both lists counts twice. Queued changes and pending receipts
// are not included, as they call for a sync and not for work at the desk.
qint64 ShiftCloseoutReport::openItemCount() const
{
    return qint64(attention.overdue.size()) + qint64(attention.unpaid.size()) + conflictCount
           + rejectedCount + payments.toReturnCount;
}

// Queued changes do not matter here, so a day can be clean while its verdict is still pending.
bool ShiftCloseoutReport::isClean() const
{
    return openItemCount() == 0 && attention.decided == attention.total;
}

QString ShiftCloseoutReport::verdictLabel() const
{
    namespace t = shift_closeout_texts;
    switch (verdict()) {
        // Needs no look at isClean(): a conflict or rejection is itself an open item, so the day
        // cannot be clean.
        case CloseoutSyncState::conflicted:
            return closeoutText(t::kLabelNeedsAttention);
        case CloseoutSyncState::pending:
            return closeoutText(isClean() ? t::kLabelReadyAwaitingSync : t::kLabelNeedsAttention);
        case CloseoutSyncState::settled:
            break;
    }
    // Settled speaks only of the sync; open work or an undecided appointment still asks for
    // attention.
    return closeoutText(isClean() ? t::kLabelReady : t::kLabelNeedsAttention);
}

// Follows the verdict alone, so a day with open work may still be disclosed as settled.
QString ShiftCloseoutReport::syncDisclosure() const
{
    namespace t = shift_closeout_texts;
    switch (verdict()) {
        case CloseoutSyncState::conflicted:
            return closeoutText(t::kDisclosureConflicted);
        case CloseoutSyncState::pending:
            return closeoutText(t::kDisclosurePending);
        case CloseoutSyncState::settled:
            break;
    }
    return closeoutText(t::kDisclosureSettled);
}

// The same clinic, location and date always give the same id, which is how a later save of a day
// finds the earlier one. Clinic "c1" on 4 March 2025 gives "c1::2025-03-04", and with location
// "l2" it gives "c1:l2:2025-03-04".
QString shiftCloseoutSaveId(const QString &clinicId,
                            QDate day,
                            const std::optional<QString> &locationId)
{
    // The arg() calls bind to the date pattern alone, before the joining, so a percent sign in an
    // identifier is never taken for a placeholder.
    return clinicId + QLatin1Char(':') + locationId.value_or(QString()) + QLatin1Char(':')
           + QStringLiteral("%1-%2-%3")
                 .arg(day.year(), 4, 10, QLatin1Char('0'))
                 .arg(day.month(), 2, 10, QLatin1Char('0'))
                 .arg(day.day(), 2, 10, QLatin1Char('0'));
}

Instant closeoutLocalMidnight(QDate day)
{
    // startOfDay gives the first moment that exists, which matters where a clock change skips
    // midnight. If no instant can be made of it, a default Instant is stored.
    const QDateTime midnight = day.startOfDay(Qt::LocalTime);
    return Instant::fromDateTime(midnight).value_or(Instant());
}

// Counts and the provisional flag are taken as stored, not judged again, so the result shows the
// day as it stood at the save.
SavedShiftCloseout SavedShiftCloseout::fromRow(const db::ShiftCloseoutSave &row,
                                               const std::optional<QString> &actorUserId)
{
    SavedShiftCloseout saved;
    saved.savedAt = row.savedAt;
    saved.isProvisional = row.isProvisional;
    // Turns the marker back into none; a real total of 0 stays 0.
    if (row.grandTotal != kCloseoutOverflowedTotal)
        saved.grandTotal = row.grandTotal;
    else
        saved.grandTotal.reset();
    saved.methodTotals = closeoutMethodTotalsOf(row.methodTotalsJson);
    saved.paymentsCount = row.paymentsCount;
    saved.queuedCount = row.queuedActionCount;
    saved.conflictCount = row.conflictCount;
    saved.rejectedCount = row.rejectedCount;
    saved.openItemCount = row.openItemCount;
    saved.syncState = closeoutSyncStateOfName(row.syncStateAtSave);
    saved.handoffNotes = closeoutNotesOf(row.handoffNotesJson, actorUserId);
    return saved;
}

// Fills the row from the report without touching the database. The identifiers come from the ids
// passed in, and the names from the report.
db::ShiftCloseoutSave shiftCloseoutSaveRow(const ShiftCloseoutReport &report,
                                           const CloseoutClinicIds &ids,
                                           Instant savedAt,
                                           const std::optional<QString> &actorUserId)
{
    Json totals = Json::array();
    // An overflowed total is written as null with a flag, because null alone is read back as 0.
    for (const auto &[method, total] : report.payments.methodTotals)
        totals.push_back(
            total ? Json{{"method", json::utf8(method)}, {"total", *total}}
                  : Json{{"method", json::utf8(method)}, {"total", nullptr}, {"overflow", true}});
    Json notes = Json::array();
    for (const QString &note : report.handoffNotes)
        notes.push_back(json::utf8(note));
    Json handoff = Json::object();
    // Without an actor this is null, and closeoutNotesOf then gives these notes back to nobody.
    handoff["actor_user_id"] = actorUserId ? Json(json::utf8(*actorUserId)) : Json();
    handoff["notes"] = std::move(notes);

    // Asked once, so the stored state name and the provisional flag rest on the same answer.
    const CloseoutSyncState verdict = report.verdict();
    db::ShiftCloseoutSave row;
    row.id = shiftCloseoutSaveId(ids.clinicId, report.day, ids.locationId);
    row.clinicId = ids.clinicId;
    row.locationId = ids.locationId;
    row.day = closeoutLocalMidnight(report.day);
    row.savedAt = savedAt;
    row.generatedAt = report.generatedAt;
    row.operatorName = report.operatorName;
    row.clinicName = report.clinicName;
    row.locationName = report.locationName;
    row.syncStateAtSave = closeoutSyncStateName(verdict);
    row.isProvisional = verdict != CloseoutSyncState::settled;
    // The column holds a plain integer, so none is stored as the marker that fromRow recognises.
    row.grandTotal = report.payments.grandTotal.value_or(kCloseoutOverflowedTotal);
    row.methodTotalsJson = QString::fromUtf8(json::dumpBytes(totals));
    // Counts the takings list, including payments that await review but not money to return.
    row.paymentsCount = report.payments.count();
    row.pendingPaymentsCount = report.payments.pendingCount;
    row.queuedActionCount = report.queuedCount;
    row.conflictCount = report.conflictCount;
    row.rejectedCount = report.rejectedCount;
    row.openItemCount = report.openItemCount();
    row.isClean = report.isClean();
    row.lastSyncLabel = report.lastSyncLabel;
    row.handoffNotesJson = QString::fromUtf8(json::dumpBytes(handoff));
    return row;
}

}  // namespace navira
