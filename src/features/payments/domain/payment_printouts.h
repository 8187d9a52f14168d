#pragma once

// The two payment documents: the receipt of one payment (a provisional sheet until the server
// has accepted it and given it a reference) and the reconciliation of a filtered list. Both are
// self-contained right-to-left pages built in memory, written line by line; every value that
// enters them is escaped (quotes too), so no name or note can leave its text node.

#include "features/payments/domain/payment_list.h"
#include "foundation/time/instant.h"

#include <QString>

#include <utility>
#include <vector>

namespace navira {

// One label and its value of the receipt, in the receipt's order.
using PaymentReceiptRows = std::vector<std::pair<QString, QString>>;
PaymentReceiptRows paymentReceiptRows(const PaymentListItem &item);

// The line about credit drawn, "" without credit; amounts in the clinic's unit.
QString paymentReceiptCreditSentence(const PaymentListItem &item, const QString &currency);

// Refuses an item that cannot be printed with DeskStateException("این پرداخت قابل چاپ نیست.").
// `printedAt` is the clinic clock's now; `currency` the clinic's ("IRR" prints rial).
QString buildPaymentReceiptHtml(const PaymentListItem &item,
                                const QString &clinicName,
                                const QString &currency,
                                Instant printedAt);

QString buildPaymentReconciliationHtml(const std::vector<PaymentListItem> &items,
                                       const QString &clinicName,
                                       qint64 totalCount,
                                       bool truncated,
                                       const QString &currency,
                                       Instant preparedAt);

}  // namespace navira
