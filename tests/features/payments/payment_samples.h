/*
 * Builds fixed payments that put the printouts into their different states: final, provisional,
 * paid wholly from credit, and in conflict. The single samples are also the first two rows of the
 * list, so a change to one shows on both its receipt and the report. Amounts, names and times are
 * repeated in the tests' expected texts and golden copies, which must change with them.
 */
#pragma once

// Payments with realistic Persian data for the printout and screen tests.

#include "features/payments/domain/payment_list.h"

#include <vector>

namespace navira::testing {

// The parsed result is dereferenced without a check, so pass only well-formed ISO literals.
inline Instant paymentSampleInstant(const char *iso)
{
    return *Instant::parseIso(QString::fromLatin1(iso));
}

// Mirrored, accepted, with a reference, a card and a note.
inline PaymentListItem finalSamplePayment()
{
    PaymentListItem item;
    item.id = QStringLiteral("pay-31");
    item.reference = QStringLiteral("RC-1404-0312");
    item.referenceCode = item.reference;
    item.amount = 1'250'000;
    // Part of the amount, not an addition to it: 1,250,000 - 250,000 leaves 1,000,000 for the
    // card.
    item.creditAmount = 250'000;
    item.method = QStringLiteral("CARD_TERMINAL");
    item.receivedAt = paymentSampleInstant("2026-03-01T07:45:00Z");
    item.patientName = QStringLiteral("مریم احمدی");
    item.appointmentId = QStringLiteral("apt-9");
    item.receivedByName = QStringLiteral("سارا کریمی");
    item.cardLastFour = QStringLiteral("4821");
    item.note = QStringLiteral("جلسهٔ دوم گفتاردرمانی");
    // Comes after the reference is set, because the state is derived from it.
    item.saveState = derivePaymentSaveState(QStringLiteral("clean"), std::nullopt, item.reference);
    return item;
}

// A counter payment still waiting in the outbox, with a hostile note.
inline PaymentListItem provisionalSamplePayment()
{
    PaymentListItem item;
    item.id = QStringLiteral("0190a0b1-0000-7000-8000-00000000aa01");
    // There is no reference yet, so the provisional slip is expected to show this id instead.
    item.clientActionId = item.id;
    item.amount = 450'000;
    item.method = QStringLiteral("CASH");
    item.receivedAt = paymentSampleInstant("2026-03-01T09:10:00Z");
    item.patientName = QStringLiteral("علی \"رضایی\" & <پسر>");
    item.appointmentId = QStringLiteral("apt-10");
    // Closes the body, opens a script and uses both quote characters, so each kind of escaping has
    // something to catch.
    item.note = QStringLiteral("</body><script>alert('x')</script>\"");
    item.saveState = derivePaymentSaveState(QStringLiteral("pending"), QStringLiteral("queued"));
    return item;
}

inline std::vector<PaymentListItem> reconciliationSamplePayments()
{
    PaymentListItem wholeCredit;
    wholeCredit.id = QStringLiteral("pay-40");
    wholeCredit.reference = QStringLiteral("RC-1404-0320");
    wholeCredit.amount = 300'000;
    // Equal to the amount, so this payment adds 300,000 - 300,000 = 0 to the money received.
    wholeCredit.creditAmount = 300'000;
    wholeCredit.method = QStringLiteral("CASH");
    wholeCredit.receivedAt = paymentSampleInstant("2026-03-01T06:30:00Z");
    wholeCredit.patientName = QStringLiteral("نرگس صالحی");
    wholeCredit.invoiceId = QStringLiteral("inv-2");
    wholeCredit.saveState
        = derivePaymentSaveState(QStringLiteral("clean"), std::nullopt, wholeCredit.reference);
    // Leaves the patient, reference and appointment unset, so the report also has to print a row
    // with those gaps.
    PaymentListItem review;
    review.id = QStringLiteral("pay-41");
    review.amount = 800'000;
    review.method = QStringLiteral("TRANSFER");
    review.receivedAt = paymentSampleInstant("2026-03-01T05:00:00Z");
    review.kind = QStringLiteral("CREDIT_DEPOSIT");
    review.saveState = derivePaymentSaveState(QStringLiteral("conflict"));
    // Not in time order: 07:45, 09:10, 06:30, 05:00. The print test expects the rows' texts in
    // this sequence.
    return {finalSamplePayment(), provisionalSamplePayment(), wholeCredit, review};
}

}  // namespace navira::testing
