/*
 * Holds the rules for taking a payment, splitting the amount due between clinic credit and a
 * chosen method. deriveTakePayment computes everything that follows from the state, and the
 * submission and the displayed lines each derive it afresh, so they cannot disagree with one
 * another. Nothing derived is stored in the state.
 */
#include "features/schedule/domain/take_payment_rules.h"

#include "core/l10n/money_format.h"
#include "features/appointments/domain/appointment_changes.h"
#include "features/schedule/appointment_panel_texts.h"
#include "features/schedule/domain/appointment_panel_rules.h"

#include <algorithm>

namespace navira {

namespace panel_texts = appointment_panel_texts;

TakePaymentState initialTakePaymentState(qint64 amountDue, std::optional<qint64> creditBalance)
{
    TakePaymentState state;
    state.amountDue = amountDue;
    state.creditBalance = creditBalance;
    // Prefilled with the full amount, the only typed amount that counts as exact; nothing due
    // leaves the field empty.
    state.amountText = amountDue >= 1 ? QString::number(amountDue) : QString();
    return state;
}

TakePaymentDerived deriveTakePayment(const TakePaymentState &state)
{
    TakePaymentDerived d;
    const qint64 balance = state.creditBalance.value_or(0);
    // An explicit choice of the switch wins; until one is made, credit is used whenever the
    // balance is positive.
    d.useCredit = state.creditSwitch.value_or(balance > 0);
    // Never more than is due: a balance of 300 against 500 applies 300, and 800 against 500
    // applies 500. A zero or negative balance applies nothing.
    d.creditApplied = balance < 1 ? 0 : std::min(balance, state.amountDue);
    bool ok = false;
    const qint64 typed = state.amountText.trimmed().toLongLong(&ok);
    // Text that is not a whole number counts as 0, which can never be the exact amount.
    d.amountTyped = ok ? typed : 0;
    d.exactAmount = state.amountDue > 0 && d.amountTyped == state.amountDue;
    // Applied credit is enough on its own, whatever was typed. The condition mirrors
    // takePaymentSubmission, which returns an input exactly when this is true; change both
    // together.
    d.canSubmit = (d.useCredit && d.creditApplied > 0) || d.exactAmount;
    d.creditCoversAll = d.useCredit && d.creditApplied > 0 && d.creditApplied == state.amountDue;
    return d;
}

std::optional<TakePaymentInput> takePaymentSubmission(const TakePaymentState &state)
{
    const TakePaymentDerived d = deriveTakePayment(state);
    const QString note = state.noteText.trimmed();
    TakePaymentInput input;
    input.note = note.isEmpty() ? std::nullopt : std::optional<QString>(note);
    // The typed amount is ignored on this path. With 500 due and 300 of credit, the method pays
    // 200; when credit covers all 500, the amount is 0 and the method is recorded as wallet.
    if (d.useCredit && d.creditApplied > 0) {
        if (d.creditCoversAll) {
            input.amount = 0;
            input.method = QString::fromLatin1(kWalletMethod);
        } else {
            input.amount = state.amountDue - d.creditApplied;
            input.method = state.method;
        }
        input.creditAmount = d.creditApplied;
        return input;
    }
    // Without credit, a part payment is refused: the typed amount must equal the amount due.
    if (!d.exactAmount)
        return std::nullopt;
    input.amount = d.amountTyped;
    input.method = state.method;
    input.creditAmount = 0;
    return input;
}

QString takePaymentCreditLine(const TakePaymentState &state)
{
    const TakePaymentDerived d = deriveTakePayment(state);
    if (!d.useCredit)
        return panel_texts::kCreditSwitchOff;
    if (d.creditApplied == state.amountDue)
        return panel_texts::kCreditCoversAll;
    return MoneyFormat::toman(d.creditApplied) + panel_texts::kCreditPartMiddle
           + MoneyFormat::toman(state.amountDue - d.creditApplied) + panel_texts::kCreditPartEnd;
}

// `isError` is written on every path without a null check, so callers must pass a valid pointer.
std::optional<QString> takePaymentAmountLine(const TakePaymentState &state, bool *isError)
{
    const TakePaymentDerived d = deriveTakePayment(state);
    if (d.amountTyped > 0) {
        *isError = !d.exactAmount;
        return d.exactAmount ? MoneyFormat::toman(d.amountTyped) : panel_texts::kAmountMustBeFull;
    }
    *isError = true;
    return panel_texts::kAmountMustBePositive;
}

QString takePaymentSummary(const TakePaymentState &state)
{
    const TakePaymentDerived d = deriveTakePayment(state);
    // Empty when there is nothing to submit or nothing is due, so the parts below can rely on a
    // positive amount.
    if (!d.canSubmit || state.amountDue < 1)
        return {};
    const QString method = appointmentPaymentMethodLabel(state.method);
    if (!d.useCredit || d.creditApplied < 1)
        return MoneyFormat::toman(state.amountDue) + QStringLiteral(" ") + method
               + panel_texts::kRecordedSuffix;
    if (d.creditCoversAll)
        return MoneyFormat::toman(state.amountDue) + panel_texts::kFromCreditAll;
    return MoneyFormat::toman(d.creditApplied) + panel_texts::kFromCreditPart
           + MoneyFormat::toman(state.amountDue - d.creditApplied) + QStringLiteral(" ") + method
           + panel_texts::kRecordedSuffix;
}

// With nothing due the label is the plain save text, without an amount.
QString takePaymentSubmitLabel(qint64 amountDue)
{
    return amountDue < 1 ? panel_texts::kSave
                         : panel_texts::kSubmitPrefix + MoneyFormat::toman(amountDue);
}

}  // namespace navira
