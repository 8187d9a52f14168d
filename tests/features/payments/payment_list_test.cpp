// The plain rules of the payments area: save states, print rules, the method vocabulary,
// search, filters, sort, paging and totals.

#include "features/payments/domain/payment_list.h"

#include "core/l10n/money_format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace navira {
namespace {

// Checks the payment rules as plain functions over PaymentListItem values, with no database behind
// them. Tests that need an item start from payment(), which gives a synced payment at one set
// time, and then change the fields under test. The save state is the base of the rest:
// derivePaymentSaveState turns a sync state and an outbox status into a kind, and printing,
// filtering and totals depend on that kind. The later tests pass whole lists through filtering,
// sorting, paging and summing. at() needs well-formed ISO text, because the parsed result is
// dereferenced without a check.
Instant at(const char *iso)
{
    return *Instant::parseIso(QString::fromLatin1(iso));
}

// Builds a payment with no reference, names, credit or links, so a test sees just the parts it
// adds. The "clean" state makes it synced, which means it counts in totals. The shared receivedAt
// makes items tie on time until a test sets its own.
PaymentListItem payment(const char *id, qint64 amount, const char *method = "CASH")
{
    PaymentListItem item;
    item.id = QString::fromLatin1(id);
    item.amount = amount;
    item.method = QString::fromLatin1(method);
    item.receivedAt = at("2026-03-01T08:00:00Z");
    item.saveState = derivePaymentSaveState(QStringLiteral("clean"));
    return item;
}

// Each row gives the two inputs and the kind they must yield. With no outbox status the sync state
// decides: "failed" and "dirty" still wait to be sent, while "conflict", "conflicted" and
// "rejected" need a person. With an outbox status that status decides, so "pending" with
// "accepted" is synced and "clean" with "queued" is pending. When both are absent the answer is
// pending, not synced.
TEST(PaymentSaveStateTest, FirstRuleThatAppliesDecides)
{
    struct Case
    {
        std::optional<QString> sync;
        std::optional<QString> outbox;
        PaymentSaveKind kind;
    };
    const std::vector<Case> cases{
        {QStringLiteral("clean"), std::nullopt, PaymentSaveKind::synced},
        {QStringLiteral("synced"), std::nullopt, PaymentSaveKind::synced},
        {QStringLiteral("failed"), std::nullopt, PaymentSaveKind::pending},
        {QStringLiteral("dirty"), std::nullopt, PaymentSaveKind::pending},
        {QStringLiteral("conflict"), std::nullopt, PaymentSaveKind::needsReview},
        {QStringLiteral("conflicted"), std::nullopt, PaymentSaveKind::needsReview},
        {QStringLiteral("rejected"), std::nullopt, PaymentSaveKind::needsReview},
        {QStringLiteral("pending"), QStringLiteral("queued"), PaymentSaveKind::pending},
        {QStringLiteral("pending"), QStringLiteral("failed"), PaymentSaveKind::pending},
        {QStringLiteral("pending"), QStringLiteral("accepted"), PaymentSaveKind::synced},
        {QStringLiteral("pending"), QStringLiteral("adjusted"), PaymentSaveKind::synced},
        {QStringLiteral("pending"), QStringLiteral("rejected"), PaymentSaveKind::needsReview},
        {QStringLiteral("pending"), QStringLiteral("conflicted"), PaymentSaveKind::needsReview},
        // An outbox status decides before a clean sync state.
        {QStringLiteral("clean"), QStringLiteral("queued"), PaymentSaveKind::pending},
        {std::nullopt, std::nullopt, PaymentSaveKind::pending},
    };
    for (const Case &c : cases) {
        // The inputs are part of the failure message, with "-" for an absent one, because the rows
        // have no names.
        EXPECT_EQ(derivePaymentSaveState(c.sync, c.outbox).kind, c.kind)
            << c.sync.value_or("-").toStdString() << " / " << c.outbox.value_or("-").toStdString();
    }
}

TEST(PaymentSaveStateTest, LabelsTonesAndTheReceiptDetail)
{
    // The third argument is the receipt reference, and it becomes the detail line after the word
    // for receipt. An empty reference must leave the detail empty, not that word on its own.
    const PaymentSaveState synced
        = derivePaymentSaveState(QStringLiteral("clean"), std::nullopt, QStringLiteral("R-12"));
    EXPECT_EQ(synced.label, QStringLiteral("همگام"));
    EXPECT_EQ(synced.tone, StatusColorRole::success);
    EXPECT_EQ(synced.detail, QStringLiteral("رسید R-12"));
    EXPECT_EQ(derivePaymentSaveState(QStringLiteral("clean"), std::nullopt, QString()).detail,
              QString());
    const PaymentSaveState pending = derivePaymentSaveState(QStringLiteral("dirty"));
    EXPECT_EQ(pending.label, QStringLiteral("در انتظار ارسال"));
    EXPECT_EQ(pending.tone, StatusColorRole::warning);
    const PaymentSaveState review = derivePaymentSaveState(QStringLiteral("conflict"));
    EXPECT_EQ(review.label, QStringLiteral("نیاز به بررسی"));
    EXPECT_EQ(review.tone, StatusColorRole::error);
}

TEST(PaymentPrintRulesTest, CanPrintTitleReferenceAndDisclosure)
{
    struct Case
    {
        // The name serves failure messages alone. The sync text is passed without an outbox
        // status, so it decides the save state by itself.
        const char *name;
        const char *sync;
        std::optional<QString> reference;
        std::optional<QString> clientAction;
        bool canPrint;
        bool final;
    };
    // Two ways lead to a printable payment. A synced one with a non-blank reference is final and
    // prints as a receipt; a pending one with a client action id prints as a provisional slip.
    // Needing review blocks both: "R-7" does not help the conflict row, nor "act-2" the rejected
    // one.
    const std::vector<Case> cases{
        {"synced with a reference", "clean", QStringLiteral("R-7"), std::nullopt, true, true},
        {"synced without a reference", "clean", std::nullopt, std::nullopt, false, false},
        {"synced with a blank reference", "clean", QString(), std::nullopt, false, false},
        {"review even with a reference",
         "conflict",
         QStringLiteral("R-7"),
         std::nullopt,
         false,
         false},
        {"unsent counter payment", "dirty", std::nullopt, QStringLiteral("act-1"), true, false},
        {"pending mirror row", "dirty", std::nullopt, std::nullopt, false, false},
        {"review counter payment", "rejected", std::nullopt, QStringLiteral("act-2"), false, false},
    };
    for (const Case &c : cases) {
        PaymentListItem item = payment("p", 1000);
        item.saveState = derivePaymentSaveState(QString::fromLatin1(c.sync));
        item.reference = c.reference;
        item.clientActionId = c.clientAction;
        EXPECT_EQ(item.canPrint(), c.canPrint) << c.name;
        EXPECT_EQ(item.isFinal(), c.final) << c.name;
        // The title follows isFinal() and not canPrint(), so rows that cannot be printed carry the
        // provisional title as well.
        EXPECT_EQ(item.printTitle(),
                  c.final ? QStringLiteral("رسید پرداخت") : QStringLiteral("ثبت موقت پرداخت"))
            << c.name;
        // The guard also protects the dereferences below. A printable row has the identifier that
        // is read, the reference when final and the client action otherwise, while "pending mirror
        // row" has neither.
        if (c.canPrint) {
            EXPECT_EQ(item.printReference(), c.final ? *c.reference : *c.clientAction) << c.name;
        }
    }
    // This payment has no client action id, yet the disclosure and the label for the identifier
    // are those of a provisional slip: both follow from the payment not being final.
    PaymentListItem provisional = payment("p", 1);
    provisional.saveState = derivePaymentSaveState(QStringLiteral("dirty"));
    EXPECT_EQ(provisional.printDisclosure(),
              QStringLiteral("این برگه موقت است و رسید پرداخت نیست. پس از همگام\u200Cسازی، "
                             "رسید را چاپ کنید."));
    EXPECT_EQ(provisional.referenceLabel(), QStringLiteral("شناسهٔ اقدام"));
}

TEST(PaymentMethodTest, VocabularyLabelsUnknownCodesAndCredit)
{
    EXPECT_EQ(paymentMethodLabel(QStringLiteral("CARD_TERMINAL")),
              QStringLiteral("کارت\u200Cخوان"));
    EXPECT_EQ(paymentMethodLabel(QStringLiteral("CREDIT")), QStringLiteral("اعتبار مراجع"));
    // A method the desk does not know is never shown as its code.
    EXPECT_EQ(paymentMethodLabel(QStringLiteral("CHEQUE")), QStringLiteral("نامشخص"));
    // An absent method is a dash, which differs from the "unknown" label a present but unfamiliar
    // code gets.
    EXPECT_EQ(paymentMethodLabel(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(paymentMethodRole(QStringLiteral("CHEQUE")), StatusColorRole::neutral);
    EXPECT_EQ(paymentMethodRole(QStringLiteral("CARD_TERMINAL")), StatusColorRole::info);

    // Credit covers the full 500,000, so the payment is displayed as CREDIT although its stored
    // method remains CASH. With 200,000 of 500,000 from credit, as in the next item, the stored
    // method is displayed.
    PaymentListItem whole = payment("w", 500'000, "CASH");
    whole.creditAmount = 500'000;
    EXPECT_EQ(whole.displayMethod(), QStringLiteral("CREDIT"));
    PaymentListItem part = payment("p", 500'000, "CASH");
    part.creditAmount = 200'000;
    EXPECT_EQ(part.displayMethod(), QStringLiteral("CASH"));

    // The method filter compares the stored method.
    PaymentListFilter cash;
    cash.method = QStringLiteral("CASH");
    EXPECT_EQ(applyPaymentFilter({whole}, cash).size(), 1u);
    PaymentListFilter card;
    card.method = QStringLiteral("CARD_TERMINAL");
    EXPECT_TRUE(applyPaymentFilter({whole}, card).empty());
    // The item is displayed as CREDIT, but filtering by CREDIT finds nothing because CASH is what
    // is stored. Changing the filter to use displayMethod() would break this and the cash case
    // above.
    PaymentListFilter credit;
    credit.method = QStringLiteral("CREDIT");
    EXPECT_TRUE(applyPaymentFilter({whole}, credit).empty());
}

TEST(PaymentLinkedTest, CreditDepositThenAppointmentThenInvoiceThenPatient)
{
    // The links are added without clearing the earlier ones, so each step proves precedence: the
    // appointment wins while the invoice is still set, and the credit deposit kind wins over both.
    // With no link at all the label falls back to the patient.
    PaymentListItem item = payment("p", 1);
    EXPECT_EQ(item.linkedToLabel(), QStringLiteral("مراجع"));
    item.invoiceId = QStringLiteral("inv");
    EXPECT_EQ(item.linkedToLabel(), QStringLiteral("فاکتور"));
    item.appointmentId = QStringLiteral("apt");
    EXPECT_EQ(item.linkedToLabel(), QStringLiteral("نوبت"));
    item.kind = QStringLiteral("CREDIT_DEPOSIT");
    EXPECT_EQ(item.linkedToLabel(), QStringLiteral("افزودن اعتبار"));
}

TEST(PaymentSearchTest, PersianDigitsFindPlainDigitsAndEveryWordMustMatch)
{
    const PaymentListItem small = payment("a", 123);
    const PaymentListItem large = payment("b", 1'230'000);
    const PaymentListItem other = payment("c", 1'203);
    PaymentListItem named = payment("d", 50'000);
    named.patientName = QStringLiteral("مریم احمدی");
    named.receivedByName = QStringLiteral("سارا کریمی");
    const std::vector<PaymentListItem> items{small, large, other, named};

    PaymentListFilter filter;
    // The Persian digits for 123 must be folded to plain ones and then found inside the ungrouped
    // amount: 123 and 1230000 contain "123", while 1203 and 50000 do not. The matches keep their
    // input order.
    filter.search = QStringLiteral("۱۲۳");
    const auto found = applyPaymentFilter(items, filter);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, QStringLiteral("a"));
    EXPECT_EQ(found[1].id, QStringLiteral("b"));

    // The first word comes from the patient's name and the second from the receiver's, so words
    // may match in different fields. In the next search one word matches and the other does not,
    // which is a miss.
    EXPECT_TRUE(paymentMatchesSearch(named, QStringLiteral("مریم کریمی")));
    EXPECT_FALSE(paymentMatchesSearch(named, QStringLiteral("مریم رضایی")));
    // Arabic letter forms and the grouped amount as typed are found too.
    EXPECT_TRUE(paymentMatchesSearch(named, QStringLiteral("مريم")));
    EXPECT_TRUE(paymentMatchesSearch(named, MoneyFormat::grouped(50'000)));
    // The item has no note, so this word can match through its CASH method alone. The blank search
    // after it has no words to look for and therefore matches.
    EXPECT_TRUE(paymentMatchesSearch(named, QStringLiteral("نقد")));
    EXPECT_TRUE(paymentMatchesSearch(named, QStringLiteral("   ")));
    // The identifier alone is not searchable.
    EXPECT_FALSE(paymentMatchesSearch(named, QStringLiteral("d")));
}

// The keys a list is read with are built from its repeated parts once; each must be the text
// the search looks in for that item alone, whatever blanks, marks and letter forms its parts hold.
TEST(PaymentSearchTest, AListsKeysAreEachItemsSearchText)
{
    // The names mix leading, doubled and trailing blanks, a zero-width non-joiner and Arabic
    // letter forms, and the note holds blanks only. Shared key building must normalize these
    // exactly as the single-item path does.
    PaymentListItem spaced = payment("a", 120'000);
    spaced.patientName = QStringLiteral("  مريم\u200c  احمدي ");
    spaced.receivedByName = QStringLiteral("Sara  KARIMI");
    spaced.note = QStringLiteral(" \t ");
    spaced.referenceCode = QString();
    PaymentListItem credit = payment("b", 80'000, "CARD_TERMINAL");
    credit.creditAmount = 80'000;
    // The patient name repeats that of the first item while method, credit and card digits differ,
    // so a part reused across items must not bring the rest of the first item's key with it.
    credit.patientName = spaced.patientName;
    credit.cardLastFour = QStringLiteral("۴۲۱۷");
    credit.clientActionId = QStringLiteral("act-9");
    // This copy differs from credit only in the amount drawn: 30,000 of 80,000 leaves the card
    // terminal as the displayed method, where 80,000 of 80,000 shows CREDIT. A key reused by
    // stored method alone would confuse the two.
    PaymentListItem partCredit = credit;
    partCredit.creditAmount = 30'000;
    PaymentListItem negative = payment("c", -5'000, "SOMETHING_NEW");
    negative.reference = QStringLiteral("RC-\u0640۷");
    negative.note = QStringLiteral("ﻩ");
    PaymentListItem bare = payment("d", 0, "");
    std::vector<PaymentListItem> items{spaced, credit, partCredit, negative, bare, spaced};
    fillPaymentSearchKeys(items);
    for (const PaymentListItem &item : items) {
        SCOPED_TRACE(item.id.toStdString());
        PaymentListItem alone = item;
        // Clearing the key leaves the copy with its fields alone, so the expected text is made
        // afresh and not compared with itself.
        alone.searchKey.clear();
        EXPECT_EQ(item.searchKey, paymentSearchHaystack(alone));
    }
}

TEST(PaymentFilterTest, DatesAreInclusiveAndAnEmptyFilterIsEmpty)
{
    PaymentListItem early = payment("early", 1);
    early.receivedAt = at("2026-03-01T20:29:59.999Z");
    PaymentListItem late = payment("late", 1);
    late.receivedAt = at("2026-03-01T20:30:00Z");
    PaymentListFilter filter;
    EXPECT_TRUE(filter.isEmpty());
    // A search of blanks counts as no search, so the filter is still empty.
    filter.search = QStringLiteral("  ");
    EXPECT_TRUE(filter.isEmpty());
    // The upper bound equals the early payment's time to the millisecond. It is kept because the
    // bound is inclusive, and the late one, a single millisecond after, is dropped.
    filter.to = at("2026-03-01T20:29:59.999Z");
    EXPECT_FALSE(filter.isEmpty());
    auto kept = applyPaymentFilter({early, late}, filter);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, QStringLiteral("early"));
    // The range now starts after it ends, which gives an empty list and not an error or swapped
    // bounds.
    filter.from = at("2026-03-02T00:00:00Z");
    EXPECT_TRUE(applyPaymentFilter({early, late}, filter).empty());
    PaymentListFilter review;
    review.saveKind = PaymentSaveKind::needsReview;
    EXPECT_TRUE(applyPaymentFilter({early}, review).empty());
}

TEST(PaymentSortTest, EveryOrderWithItsTieBreak)
{
    PaymentListItem a = payment("a", 300);
    a.receivedAt = at("2026-03-01T08:00:00Z");
    a.receivedByName = QStringLiteral("سارا");
    PaymentListItem b = payment("b", 100);
    b.receivedAt = at("2026-03-01T09:00:00Z");
    b.receivedByName = QStringLiteral("الهام");
    PaymentListItem c = payment("c", 300);
    c.receivedAt = at("2026-03-01T10:00:00Z");
    PaymentListItem d = payment("d", 100);
    d.receivedAt = at("2026-03-01T07:00:00Z");
    d.receivedByName = QStringLiteral("الهام");
    // Amounts tie in pairs, a with c at 300 and b with d at 100. Times are all different, running
    // d, a, b, c from oldest to newest, so each expected order below is unambiguous.
    const std::vector<PaymentListItem> items{a, b, c, d};
    const auto ids = [](const std::vector<PaymentListItem> &list) {
        QString out;
        for (const auto &item : list)
            out += item.id;
        return out;
    };
    EXPECT_EQ(ids(sortPayments(items, PaymentSort::newest)), QStringLiteral("cbad"));
    EXPECT_EQ(ids(sortPayments(items, PaymentSort::oldest)), QStringLiteral("dabc"));
    // Equal amounts are ordered newest first in both directions: c before a, and b before d.
    // Ascending order is therefore "bdca" and not the reverse of "cabd".
    EXPECT_EQ(ids(sortPayments(items, PaymentSort::amountDesc)), QStringLiteral("cabd"));
    EXPECT_EQ(ids(sortPayments(items, PaymentSort::amountAsc)), QStringLiteral("bdca"));
    // No receiver sorts before every letter; equal names newest first.
    EXPECT_EQ(ids(sortPayments(items, PaymentSort::receiverAsc)), QStringLiteral("cbda"));
}

TEST(PaymentSortTest, TheOrderedPointersAreTheFilteredListSorted)
{
    std::vector<PaymentListItem> items;
    // The remainders make different fields tie for different items. Items 1 and 11, for example,
    // share the receiver, the time and the CASH method, so the receiver order cannot separate them
    // by name or time and both paths must still agree.
    for (int i = 0; i < 12; ++i) {
        PaymentListItem item = payment(std::to_string(i).c_str(), 100 * (i % 4));
        item.receivedAt = at("2026-03-01T08:00:00Z") + std::chrono::minutes(7 * (i % 5));
        item.method = QString::fromLatin1(i % 3 == 0 ? "CARD_TERMINAL" : "CASH");
        item.receivedByName = i % 2 == 0 ? std::optional<QString>(QStringLiteral("سارا"))
                                         : std::optional<QString>(QStringLiteral("الهام"));
        items.push_back(item);
    }
    PaymentListFilter cash;
    cash.method = QStringLiteral("CASH");
    for (const PaymentListFilter &filter : {PaymentListFilter{}, cash}) {
        for (const PaymentSort sort : {PaymentSort::newest,
                                       PaymentSort::oldest,
                                       PaymentSort::amountDesc,
                                       PaymentSort::amountAsc,
                                       PaymentSort::receiverAsc}) {
            const std::vector<PaymentListItem> expected
                = sortPayments(applyPaymentFilter(items, filter), sort);
            std::vector<PaymentListItem> ordered;
            // The results are pointers, so they are copied out here, while items is alive and
            // unchanged, to compare values and not addresses.
            for (const PaymentListItem *item : orderedPayments(items, filter, sort))
                ordered.push_back(*item);
            EXPECT_EQ(ordered, expected) << int(sort);
        }
    }
}

TEST(PaymentPagingTest, EdgesOfPages)
{
    std::vector<PaymentListItem> items;
    // The amount equals the index, so it shows where a page starts: page 3 of 25 begins at index
    // 50 and holds the last 10 of the 60 items.
    for (int i = 0; i < 60; ++i)
        items.push_back(payment(QByteArray::number(i).constData(), i));
    EXPECT_EQ(pagePayments(items, 1, 25).size(), 25u);
    EXPECT_EQ(pagePayments(items, 3, 25).size(), 10u);
    EXPECT_EQ(pagePayments(items, 3, 25).front().amount, 50);
    EXPECT_TRUE(pagePayments(items, 4, 25).empty());
    // Pages count from 1. Page 0 and negative pages are empty, just like a page past the end.
    EXPECT_TRUE(pagePayments(items, 0, 25).empty());
    EXPECT_TRUE(pagePayments(items, -1, 25).empty());
    // A page size of zero or less turns paging off, and the whole list comes back whatever the
    // page number. paymentPageCount agrees by answering 1 for size 0.
    EXPECT_EQ(pagePayments(items, 1, 0).size(), 60u);
    EXPECT_EQ(pagePayments(items, 7, -3).size(), 60u);
    EXPECT_EQ(paymentPageCount(60, 25), 3);
    EXPECT_EQ(paymentPageCount(60, 100), 1);
    // An empty list still has one page, and an exact multiple such as 50 by 25 gets no extra empty
    // page.
    EXPECT_EQ(paymentPageCount(0, 25), 1);
    EXPECT_EQ(paymentPageCount(50, 25), 2);
    EXPECT_EQ(paymentPageCount(5, 0), 1);
}

TEST(PaymentTotalsTest, CreditIsNotMoneyReceivedAndReviewCountsNowhere)
{
    PaymentListItem whole = payment("whole", 500'000, "CARD_TERMINAL");
    whole.creditAmount = 500'000;
    PaymentListItem part = payment("part", 500'000, "CASH");
    part.creditAmount = 200'000;
    PaymentListItem card = payment("card", 70'000, "CARD_TERMINAL");
    PaymentListItem review = payment("review", 900'000, "TRANSFER");
    review.saveState = derivePaymentSaveState(QStringLiteral("conflict"));
    const std::vector<PaymentListItem> items{whole, part, card, review};
    // Money received is the amount less the credit drawn: 0 from whole, 300,000 from part and
    // 70,000 from card. The 900,000 under review is left out.
    EXPECT_EQ(paymentsGrandTotal(items), 300'000 + 70'000);
    const PaymentMethodTotals totals = paymentsMethodTotals(items);
    // In order of first appearance: the card terminal first, though its first payment drew
    // only on credit.
    const PaymentMethodTotals expected{{QStringLiteral("CARD_TERMINAL"), 70'000},
                                       {QStringLiteral("CASH"), 300'000},
                                       {QStringLiteral("CREDIT"), 700'000}};
    EXPECT_EQ(totals, expected);
    // Wholly from credit and alone: its method gets no line.
    const PaymentMethodTotals alone{{QStringLiteral("CREDIT"), 500'000}};
    EXPECT_EQ(paymentsMethodTotals({whole}), alone);
    EXPECT_TRUE(paymentsMethodTotals({review}).empty());
    EXPECT_EQ(paymentsGrandTotal({review}), 0);
}

TEST(PaymentTotalsTest, ASumThatLeavesTheRangeIsShownAsADash)
{
    // Two payments of 5e18 would wrap to a negative total.
    const std::vector<PaymentListItem> huge{payment("a", 5'000'000'000'000'000'000, "CASH"),
                                            payment("b", 5'000'000'000'000'000'000, "CASH"),
                                            payment("c", 1'000, "TRANSFER")};
    EXPECT_EQ(paymentsGrandTotal(huge), std::nullopt);
    const PaymentMethodTotals totals = paymentsMethodTotals(huge);
    // The range is lost per line: CASH becomes unknown while TRANSFER keeps its own 1,000. The
    // grand total covers both and is unknown too.
    const PaymentMethodTotals expected{{QStringLiteral("CASH"), std::nullopt},
                                       {QStringLiteral("TRANSFER"), 1'000}};
    EXPECT_EQ(totals, expected);
    EXPECT_EQ(MoneyFormat::sum(paymentsGrandTotal(huge)), QStringLiteral("—"));
    // Once past the range, a sum stays unknown even if later amounts would bring it back.
    std::vector<PaymentListItem> back = huge;
    // The true sum would be 5e18 plus 1,000, which fits in 64 bits, but the running sum has
    // already left the range by then.
    back.push_back(payment("d", -5'000'000'000'000'000'000, "CASH"));
    EXPECT_EQ(paymentsGrandTotal(back), std::nullopt);
    // The credit drawn is summed the same way.
    PaymentListItem creditA = payment("ca", 5'000'000'000'000'000'000, "CASH");
    creditA.creditAmount = creditA.amount;
    PaymentListItem creditB = creditA;
    creditB.id = QStringLiteral("cb");
    EXPECT_EQ(paymentsMethodTotals({creditA, creditB}),
              (PaymentMethodTotals{{QStringLiteral("CREDIT"), std::nullopt}}));
    // Each payment adds its amount less its credit, which is 0, so the grand total stays in range
    // even though the credit line does not.
    EXPECT_EQ(paymentsGrandTotal({creditA, creditB}), 0);
}

}  // namespace
}  // namespace navira
