#pragma once

// The payment table's seven columns, in full form for the payments screen and in compact form
// for today's view (the time alone, the amount without its unit), and the badges of a payment.

#include "core/widgets/desk_table.h"
#include "features/payments/domain/payment_list.h"

#include <QString>

#include <vector>

class QWidget;

namespace navira {

// `currency` is the clinic's ("IRR" shows rial); `context` picks the light or dark badges.
std::vector<DeskColumn<PaymentListItem>> buildPaymentColumns(bool compact,
                                                             const QString &currency,
                                                             const QWidget *context);

DeskBadge::Look paymentSaveBadge(const PaymentSaveState &state, const QWidget *context);
DeskBadge::Look paymentMethodBadge(const std::optional<QString> &code,
                                   bool dot,
                                   const QWidget *context);

}  // namespace navira
