#pragma once

// The read side of payments: the mirror's payment rows merged with the counter payments still
// waiting in the outbox into one list. The desk never writes payment rows of its own; the
// server's copy of a payment that the mirror already holds as a local record is left out, and a
// counter payment whose server copy has reached the mirror is listed once, as that row.

#include "core/db/tables/money_tables.h"
#include "core/db/tables/sync_tables.h"
#include "features/payments/domain/payment_list.h"

#include <QString>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTimeZone;

namespace navira {

// The newest payments a list holds.
inline constexpr int kPaymentListLimit = 10'000;
// The mirror rows a list's preview reads: the largest page (100) with rows to spare, so the
// first pages and the pager's next are shown before the whole list is read.
inline constexpr int kPaymentPreviewRows = 128;
inline constexpr const char *kCounterPaymentActionType = "RecordAppointmentCounterPayment";

// The items of a list page, held once: the page passes from its database job through the
// provider to the screens and each holds the same items, where a copy of ten thousand would cost
// more than the page's paint. Read as the vector it holds; a change (resize) gives the holder a
// copy of its own first. Two holders of the same items are equal without comparing them.
class PaymentItems
{
public:
    PaymentItems() = default;
    PaymentItems(std::vector<PaymentListItem> items);  // NOLINT: made from a vector anywhere

    const std::vector<PaymentListItem> &vector() const { return m_items ? *m_items : none(); }
    operator const std::vector<PaymentListItem> &() const { return vector(); }  // NOLINT

    std::size_t size() const { return vector().size(); }
    bool empty() const { return vector().empty(); }
    const PaymentListItem &operator[](std::size_t i) const { return vector()[i]; }
    const PaymentListItem &front() const { return vector().front(); }
    const PaymentListItem &back() const { return vector().back(); }
    std::vector<PaymentListItem>::const_iterator begin() const { return vector().begin(); }
    std::vector<PaymentListItem>::const_iterator end() const { return vector().end(); }

    void resize(std::size_t count);

    bool operator==(const PaymentItems &other) const
    {
        return m_items == other.m_items || vector() == other.vector();
    }

private:
    static const std::vector<PaymentListItem> &none();

    std::shared_ptr<const std::vector<PaymentListItem>> m_items;
};

struct PaymentMirrorPage
{
    PaymentItems items;
    // Mirror rows in scope (before de-duplication) plus the counter payments added.
    qint64 totalCount = 0;
    bool truncated = false;
    // Only the newest items, read ahead of the whole list so that its first screen shows at once:
    // no count, and nothing that needs the whole list (search, filters, totals, today's payments,
    // the printout) may read it.
    bool preview = false;

    bool operator==(const PaymentMirrorPage &) const = default;
};

// Names and the money unit of the active clinic for printouts and money texts.
struct PaymentClinicContext
{
    QString clinicName;
    QString locationName;
    // The clinic's currency code ("IRT" when it names none): "IRR" shows rial.
    QString currency = QStringLiteral("IRT");

    bool operator==(const PaymentClinicContext &) const = default;
};

// Staff names known on this workstation, by user identifier.
using PaymentStaffNames = std::map<QString, QString>;

// What telling a local payment record from its server copy reads of a row: its id and its
// trimmed receipt and payment request ids.
struct PaymentMirrorKeys
{
    QString id;
    std::optional<QString> receipt;
    std::optional<QString> request;
};

PaymentMirrorKeys paymentMirrorKeys(const db::LocalPaymentRecord &row);

// Whether each row stays, in input order (two passes: collect what local records name, then drop
// the server copies and rows that those names cover).
std::vector<bool> keptMirroredPayments(const std::vector<PaymentMirrorKeys> &rows);

// The kept rows in their input order.
std::vector<db::LocalPaymentRecord> dedupeMirroredPayments(
    const std::vector<db::LocalPaymentRecord> &rows);

PaymentListItem paymentItemFromRecord(const db::LocalPaymentRecord &row,
                                      const std::optional<QString> &patientName,
                                      const PaymentStaffNames &staff);

// What a counter-payment outbox row says.
struct CounterPaymentAction
{
    qint64 amount = 0;
    QString method;
    std::optional<QString> note;
    // From the server's answer of an accepted action.
    std::optional<QString> receiptId;
    std::optional<QString> displayId;
    std::optional<QString> invoiceId;
};

// None when the payload lacks an integer amount or a text method. An absent or unreadable
// answer gives no receipt.
std::optional<CounterPaymentAction> readCounterPaymentAction(const db::SyncOutboxData &row);

PaymentListItem counterPaymentItem(const db::SyncOutboxData &row,
                                   const CounterPaymentAction &action,
                                   const std::optional<QString> &patientName,
                                   const PaymentStaffNames &staff);

// The save state of a counter payment: from its outbox status alone.
PaymentSaveState counterPaymentSaveState(const QString &outboxStatus);

// Newest first, at most 10,000; the count and the flag as the page defines them.
PaymentMirrorPage mergePaymentPage(qint64 mirrorCount,
                                   std::vector<PaymentListItem> mirrorItems,
                                   std::vector<PaymentListItem> counterItems);

// The preview of a list whose mirror rows go on past those read (newest first): the merge of the
// rows read and the counter payments, up to the oldest row read, as a counter payment older than
// it may belong behind rows not read.
PaymentMirrorPage previewPaymentPage(std::vector<PaymentListItem> mirrorItems,
                                     std::vector<PaymentListItem> counterItems);

// The items received on a clinic day ("YYYY-MM-DD" in `zone`), in list order.
std::vector<PaymentListItem> paymentsOnClinicDay(const std::vector<PaymentListItem> &items,
                                                 const QTimeZone &zone,
                                                 const QString &day);

// Trimmed; none when blank or absent.
std::optional<QString> trimmedPaymentText(const std::optional<QString> &text);

}  // namespace navira
