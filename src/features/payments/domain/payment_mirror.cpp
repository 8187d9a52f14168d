#include "features/payments/domain/payment_mirror.h"

#include "foundation/json/json.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace navira {

namespace {

std::optional<QString> staffName(const PaymentStaffNames &staff, const QString &userId)
{
    const auto found = staff.find(userId);
    if (found == staff.end())
        return std::nullopt;
    return found->second;
}

std::optional<QString> jsonText(const json::Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return json::qstring(found->get<std::string>());
}

bool isServerCopy(const PaymentMirrorKeys &row)
{
    return row.receipt && *row.receipt == row.id;
}

}  // namespace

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

std::vector<bool> keptMirroredPayments(const std::vector<PaymentMirrorKeys> &rows)
{
    QSet<QString> requests;
    QSet<QString> receipts;
    for (const PaymentMirrorKeys &row : rows) {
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
        bool keep = !requests.contains(row.id);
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
    item.saveState = derivePaymentSaveState(row.syncState, std::nullopt, item.reference);
    return item;
}

std::optional<CounterPaymentAction> readCounterPaymentAction(const db::SyncOutboxData &row)
{
    const std::optional<json::Json> payload = json::tryParse(row.payloadJson.toUtf8());
    if (!payload || !payload->is_object())
        return std::nullopt;
    const auto amount = payload->find("amount");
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
    return derivePaymentSaveState(QStringLiteral("pending"), outboxStatus, std::nullopt);
}

PaymentListItem counterPaymentItem(const db::SyncOutboxData &row,
                                   const CounterPaymentAction &action,
                                   const QString &patientName,
                                   const PaymentStaffNames &staff)
{
    PaymentListItem item;
    item.id = row.clientActionId;
    item.reference = trimmedPaymentText(action.displayId);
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

PaymentMirrorPage mergePaymentPage(qint64 mirrorCount,
                                   std::vector<PaymentListItem> mirrorItems,
                                   std::vector<PaymentListItem> counterItems)
{
    const qint64 keptMirror = qint64(mirrorItems.size());
    std::vector<PaymentListItem> all = std::move(mirrorItems);
    all.reserve(all.size() + counterItems.size());
    for (PaymentListItem &item : counterItems)
        all.push_back(std::move(item));
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
        return b.receivedAt < a.receivedAt;
    });
    PaymentMirrorPage page;
    page.totalCount = mirrorCount + (qint64(all.size()) - keptMirror);
    page.truncated = mirrorCount > kPaymentListLimit || page.totalCount > kPaymentListLimit;
    if (all.size() > std::size_t(kPaymentListLimit))
        all.resize(std::size_t(kPaymentListLimit));
    fillPaymentSearchKeys(all);
    page.items = std::move(all);
    return page;
}

std::vector<PaymentListItem> paymentsOnClinicDay(const std::vector<PaymentListItem> &items,
                                                 const QTimeZone &zone,
                                                 const QString &day)
{
    std::vector<PaymentListItem> out;
    for (const PaymentListItem &item : items) {
        const QDateTime wall = QDateTime::fromMSecsSinceEpoch(item.receivedAt.toMillis(), zone);
        if (wall.date().toString(Qt::ISODate) == day)
            out.push_back(item);
    }
    return out;
}

}  // namespace navira
