#pragma once

// The take-payment panel's rules: how much credit is used, whether the typed amount is exact,
// when the panel can submit, the lines it shows and what it closes with. An appointment is paid
// in one go for exactly what is due, from credit (online), at the counter, or both.

#include <QString>

#include <optional>

namespace navira {

struct TakePaymentState
{
    qint64 amountDue = 0;
    // None: no credit to offer (no patient, the desk offline, or not read yet).
    std::optional<qint64> creditBalance;
    QString amountText;
    QString method = QStringLiteral("CASH");
    QString noteText;
    // Unset until the user touches the credit switch.
    std::optional<bool> creditSwitch;
    bool operator==(const TakePaymentState &) const = default;
};

// The panel's first state: the amount due in ASCII digits (empty when nothing is due).
TakePaymentState initialTakePaymentState(qint64 amountDue, std::optional<qint64> creditBalance);

struct TakePaymentDerived
{
    bool useCredit = false;
    qint64 creditApplied = 0;
    qint64 amountTyped = 0;
    bool exactAmount = false;
    bool canSubmit = false;
    // Credit pays the whole amount due: no method and no cash.
    bool creditCoversAll = false;
    bool operator==(const TakePaymentDerived &) const = default;
};

TakePaymentDerived deriveTakePayment(const TakePaymentState &state);

// What the panel closes with, for the payment calls.
struct TakePaymentInput
{
    qint64 amount = 0;
    qint64 creditAmount = 0;
    QString method;
    std::optional<QString> note;
    bool operator==(const TakePaymentInput &) const = default;
};

// None while the panel cannot submit (the typed amount is not exact, nothing chosen).
std::optional<TakePaymentInput> takePaymentSubmission(const TakePaymentState &state);

// The credit box's line under the switch; the amount field's line; the summary line (empty when
// the panel cannot submit or nothing is due); the primary button's label.
QString takePaymentCreditLine(const TakePaymentState &state);
std::optional<QString> takePaymentAmountLine(const TakePaymentState &state, bool *isError);
QString takePaymentSummary(const TakePaymentState &state);
QString takePaymentSubmitLabel(qint64 amountDue);

}  // namespace navira
