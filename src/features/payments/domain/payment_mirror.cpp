/*
 * Turns payment rows from the local mirror and counter payments from the sync outbox into
 * PaymentListItem values, then joins the two into one page, newest first. Mirror rows are first
 * reduced to their keys so that several rows for one payment collapse to one, and the survivors
 * become items. Outbox rows have their JSON read before they become items. The two lists then meet
 * either in a full page with totals or in a preview cut where the order stops being certain. The
 * day selection works on a finished list and is fastest when that list is still newest first.
 */
#include "features/payments/domain/payment_mirror.h"

#include "features/payments/payments_texts.h"
#include "foundation/json/json.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace navira {

PaymentItems::PaymentItems(std::vector<PaymentListItem> items)
    : m_items(std::make_shared<const std::vector<PaymentListItem>>(std::move(items)))
{}

// Never edits the shared vector, which is const: it builds a new one and swaps the pointer, so
// another holder of the old vector sees no change. From 5 items, a resize to 3 copies the first 3,
// and a resize to 8 copies all 5 and adds 3 default items.
void PaymentItems::resize(std::size_t count)
{
    if (count == size())
        return;
    std::vector<PaymentListItem> own(begin(), begin() + std::ptrdiff_t(std::min(count, size())));
    own.resize(count);
    m_items = std::make_shared<const std::vector<PaymentListItem>>(std::move(own));
}

// The static lives as long as the program, so the returned reference never dangles.
const std::vector<PaymentListItem> &PaymentItems::none()
{
    static const std::vector<PaymentListItem> empty;
    return empty;
}

namespace {

std::optional<QString> staffName(const PaymentStaffNames &staff, const QString &userId)
{
    const auto found = staff.find(userId);
    if (found == staff.end())
        return std::nullopt;
    return found->second;
}

// A missing key, a null and a number all read as none. An empty string is still returned as text,
// untrimmed.
std::optional<QString> jsonText(const json::Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return json::qstring(found->get<std::string>());
}

// True for a row stored under its own receipt id. A row that carries a receipt id different from
// its own id is not such a copy.
bool isServerCopy(const PaymentMirrorKeys &row)
{
    return row.receipt && *row.receipt == row.id;
}

}  // namespace

// Text of nothing but whitespace becomes none, so later comparisons never match two blank ids.
std::optional<QString> trimmedPaymentText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

PaymentMirrorKeys paymentMirrorKeys(const db::LocalPaymentRecord &row)
{
    return {row.id,
            trimmedPaymentText(row.serverBillingReceiptId),
            trimmedPaymentText(row.serverPaymentRequestId)};
}

// Works in two passes, because a row may be superseded by one that comes after it. With rows p1
// (request q1, receipt r1), r1 (receipt r1) and q1, the first pass collects q1 and r1 from p1
// alone; the second then drops r1 and q1 and keeps p1. The result runs parallel to the input, one
// flag per row.
std::vector<bool> keptMirroredPayments(const std::vector<PaymentMirrorKeys> &rows)
{
    QSet<QString> requests;
    QSet<QString> receipts;
    for (const PaymentMirrorKeys &row : rows) {
        // Server copies must not add their keys: each would find its own id among the receipts and
        // be dropped even with no other row for the payment.
        if (isServerCopy(row))
            continue;
        if (row.request)
            requests.insert(*row.request);
        if (row.receipt)
            receipts.insert(*row.receipt);
    }
    std::vector<bool> kept;
    kept.reserve(rows.size());
    for (const PaymentMirrorKeys &row : rows) {
        // A row whose id another row names as its request is dropped, whatever kind of row it is.
        bool keep = !requests.contains(row.id);
        // A server copy also gives way when a collected row shares its request or names it as the
        // receipt.
        if (keep && isServerCopy(row))
            keep = !((row.request && requests.contains(*row.request)) || receipts.contains(row.id));
        kept.push_back(keep);
    }
    return kept;
}

std::vector<db::LocalPaymentRecord> dedupeMirroredPayments(
    const std::vector<db::LocalPaymentRecord> &rows)
{
    std::vector<PaymentMirrorKeys> keys;
    keys.reserve(rows.size());
    for (const db::LocalPaymentRecord &row : rows)
        keys.push_back(paymentMirrorKeys(row));
    const std::vector<bool> kept = keptMirroredPayments(keys);
    std::vector<db::LocalPaymentRecord> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (kept[i])
            out.push_back(rows[i]);
    }
    return out;
}

// The credit part is accepted only from 0 up to the amount: with an amount of 500, a credit of 500
// stays and one of 700 reads as 0. With a negative amount, no credit above 0 is accepted. The
// client action id stays unset, which previewPaymentPage relies on to tell mirror items from
// counter payments.
PaymentListItem paymentItemFromRecord(const db::LocalPaymentRecord &row,
                                      const std::optional<QString> &patientName,
                                      const PaymentStaffNames &staff)
{
    PaymentListItem item;
    item.id = row.id;
    item.reference = trimmedPaymentText(row.referenceCode);
    item.amount = row.amount;
    // A credit part outside the amount (stored before the server's records were checked) is
    // unreadable: read as none, never as a negative cash part.
    item.creditAmount = row.creditAmount >= 0 && row.creditAmount <= std::max<qint64>(row.amount, 0)
                            ? row.creditAmount
                            : 0;
    item.kind = row.kind;
    item.method = row.method;
    item.receivedAt = row.receivedAt;
    item.patientName = patientName;
    item.appointmentId = trimmedPaymentText(row.appointmentId);
    item.invoiceId = trimmedPaymentText(row.billingInvoiceId);
    item.receivedByName = staffName(staff, row.receivedByUserId);
    item.referenceCode = item.reference;
    item.cardLastFour = trimmedPaymentText(row.cardLastFour);
    item.note = trimmedPaymentText(row.note);
    // No outbox status is passed, so the row's sync state alone decides, and the reference serves
    // as the receipt a synced detail can name.
    item.saveState = derivePaymentSaveState(row.syncState, std::nullopt, item.reference);
    return item;
}

// The amount and method are required, and without either the whole row reads as none. The server's
// answer is optional: when it is absent or unreadable, the three ids stay none and the action is
// still returned.
std::optional<CounterPaymentAction> readCounterPaymentAction(const db::SyncOutboxData &row)
{
    const std::optional<json::Json> payload = json::tryParse(row.payloadJson.toUtf8());
    if (!payload || !payload->is_object())
        return std::nullopt;
    const auto amount = payload->find("amount");
    // Only a JSON integer passes: 500 is read, while 500.0 and "500" are refused rather than
    // converted.
    if (amount == payload->end() || !amount->is_number_integer())
        return std::nullopt;
    const std::optional<QString> method = jsonText(*payload, "method");
    if (!method)
        return std::nullopt;
    CounterPaymentAction action;
    action.amount = amount->get<qint64>();
    action.method = *method;
    action.note = jsonText(*payload, "note");
    if (row.serverResponseJson) {
        const std::optional<json::Json> answer = json::tryParse(row.serverResponseJson->toUtf8());
        if (answer && answer->is_object()) {
            const auto receipt = answer->find("counter_payment");
            if (receipt != answer->end() && receipt->is_object()) {
                action.receiptId = jsonText(*receipt, "receipt_id");
                action.displayId = jsonText(*receipt, "display_id");
                action.invoiceId = jsonText(*receipt, "invoice_id");
            }
        }
    }
    return action;
}

PaymentSaveState counterPaymentSaveState(const QString &outboxStatus)
{
    // A closed counter payment is listed only while its money is still to be given back.
    if (outboxStatus == u"discarded")
        return PaymentSaveState{PaymentSaveKind::toReturn,
                                QString::fromUtf8(payments_texts::kStateToReturn),
                                StatusColorRole::error,
                                QString::fromUtf8(payments_texts::kDetailToReturn)};
    // Refused, or stopped before the server's answer was known: the money is no takings until
    // the review settles it, and never a receipt still on its way.
    if (outboxStatus == u"rejected")
        return PaymentSaveState{PaymentSaveKind::needsReview,
                                QString::fromUtf8(payments_texts::kStateRefused),
                                StatusColorRole::error,
                                QString::fromUtf8(payments_texts::kDetailRefused)};
    if (outboxStatus == u"blocked")
        return PaymentSaveState{PaymentSaveKind::needsReview,
                                QString::fromUtf8(payments_texts::kStateStopped),
                                StatusColorRole::error,
                                QString::fromUtf8(payments_texts::kDetailStopped)};
    // For the remaining statuses the outbox status decides, since it is looked at before the sync
    // state: accepted or adjusted gives synced, conflicted gives needs review, and others give
    // pending.
    return derivePaymentSaveState(QStringLiteral("pending"), outboxStatus, std::nullopt);
}

PaymentListItem counterPaymentItem(const db::SyncOutboxData &row,
                                   const CounterPaymentAction &action,
                                   const std::optional<QString> &patientName,
                                   const PaymentStaffNames &staff)
{
    PaymentListItem item;
    item.id = row.clientActionId;
    item.reference = trimmedPaymentText(action.displayId);
    // This marks the item as a counter payment for previewPaymentPage.
    item.clientActionId = row.clientActionId;
    item.amount = action.amount;
    item.creditAmount = 0;
    item.kind = QString::fromLatin1(kPaymentKindReceipt);
    item.method = action.method;
    item.receivedAt = row.createdAtLocal;
    item.patientName = patientName;
    item.appointmentId = row.entityId.value_or(QString());
    item.invoiceId = action.invoiceId;
    item.receivedByName = staffName(staff, row.actorUserId);
    item.note = action.note;
    item.saveState = counterPaymentSaveState(row.status);
    return item;
}

namespace {

std::vector<PaymentListItem> mergeNewestFirst(std::vector<PaymentListItem> mirrorItems,
                                              std::vector<PaymentListItem> counterItems)
{
    const auto newestFirst = [](const PaymentListItem &a, const PaymentListItem &b) {
        return b.receivedAt < a.receivedAt;
    };
    // The mirror's rows come newest first from their statement and the counter payments are few:
    // they are merged in rather than ten thousand items sorted again. Equal times keep the
    // mirror's row first, as a stable sort of the two lists one after the other would.
    if (!std::is_sorted(mirrorItems.begin(), mirrorItems.end(), newestFirst))
        std::stable_sort(mirrorItems.begin(), mirrorItems.end(), newestFirst);
    std::stable_sort(counterItems.begin(), counterItems.end(), newestFirst);
    std::vector<PaymentListItem> all = std::move(mirrorItems);
    // The boundary is kept as an offset, not an iterator, because the insert may reallocate the
    // vector.
    const auto mirrored = std::ptrdiff_t(all.size());
    all.insert(all.end(),
               std::make_move_iterator(counterItems.begin()),
               std::make_move_iterator(counterItems.end()));
    // Both halves must already be in order here. Mirror times 10:00 and 09:00 with counter times
    // 09:30 and 09:00 give 10:00, 09:30, the mirror's 09:00, then the counter's 09:00.
    std::inplace_merge(all.begin(), all.begin() + mirrored, all.end(), newestFirst);
    return all;
}

}  // namespace

// The mirror's count is passed separately because it may exceed the number of items read. The
// total therefore covers payments beyond those listed, and the page is marked truncated once the
// total passes the limit.
PaymentMirrorPage mergePaymentPage(qint64 mirrorCount,
                                   std::vector<PaymentListItem> mirrorItems,
                                   std::vector<PaymentListItem> counterItems)
{
    // Counted before the move below, after which the vector's size can't be relied on.
    const qint64 counterCount = qint64(counterItems.size());
    std::vector<PaymentListItem> all
        = mergeNewestFirst(std::move(mirrorItems), std::move(counterItems));
    if (all.size() > std::size_t(kPaymentListLimit))
        all.resize(std::size_t(kPaymentListLimit));
    PaymentMirrorPage page;
    page.totalCount = mirrorCount + counterCount;
    page.truncated = mirrorCount > kPaymentListLimit || page.totalCount > kPaymentListLimit;
    // Done after the cut, so no key is made for an item that is dropped.
    fillPaymentSearchKeys(all);
    page.items = std::move(all);
    return page;
}

// With mirror times 10:00 and 09:00 and counter times 09:30 and 08:00, the 08:00 payment is left
// out, since unread rows may belong before it. Without any mirror item the preview is empty. The
// total count is not set here.
PaymentMirrorPage previewPaymentPage(std::vector<PaymentListItem> mirrorItems,
                                     std::vector<PaymentListItem> counterItems)
{
    std::vector<PaymentListItem> all
        = mergeNewestFirst(std::move(mirrorItems), std::move(counterItems));
    // Mirror items carry no client action id. After the oldest of them may come rows not read,
    // and the merge puts a row before a counter payment of the same time: the cut falls there.
    const auto lastMirrored = std::find_if(
        all.rbegin(), all.rend(), [](const auto &item) { return !item.clientActionId; });
    // The base of a reverse iterator points one past the item found, so the oldest mirror item
    // itself stays.
    all.erase(lastMirrored.base(), all.end());
    PaymentMirrorPage page;
    page.preview = true;
    fillPaymentSearchKeys(all);
    page.items = std::move(all);
    return page;
}

std::vector<PaymentListItem> paymentsOnClinicDay(const std::vector<PaymentListItem> &items,
                                                 const QTimeZone &zone,
                                                 const QString &day)
{
    const QDate date = QDate::fromString(day, Qt::ISODate);
    // The date must print back as exactly the text given; anything else selects nothing.
    if (!date.isValid() || date.toString(Qt::ISODate) != day)
        return {};
    // The day is the one on the zone's wall clock: 23:30 UTC on the 10th falls on the 11th at two
    // hours ahead.
    const auto dateOf = [&zone](const PaymentListItem &item) {
        return QDateTime::fromMSecsSinceEpoch(item.receivedAt.toMillis(), zone).date();
    };
    auto first = items.begin();
    auto last = items.end();
    // A list newest first (as the page reads it) holds the day as one run: found by halving,
    // rather than every one of ten thousand times converted to the clinic's wall clock.
    const bool newestFirst
        = std::is_sorted(items.begin(), items.end(), [](const auto &a, const auto &b) {
              return b.receivedAt < a.receivedAt;
          });
    // For dates 12, 11, 11, 10 and day 11, the first search stops at index 1 and the second at
    // index 3, giving the two middle items. A day with no payments makes both ends equal.
    if (newestFirst) {
        first = std::partition_point(
            items.begin(), items.end(), [&](const auto &item) { return date < dateOf(item); });
        last = std::partition_point(
            first, items.end(), [&](const auto &item) { return !(dateOf(item) < date); });
    }
    std::vector<PaymentListItem> out;
    for (auto item = first; item != last; ++item) {
        // In a list not newest first the range is still the whole list, so each item's date is
        // checked; the input order is kept either way.
        if (newestFirst || dateOf(*item) == date)
            out.push_back(*item);
    }
    return out;
}

}  // namespace navira
