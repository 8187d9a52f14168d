// The receipt and the reconciliation: each page against its golden copy, the escaping of every
// value (quotes too), the clinic's unit, the refusal of a payment that cannot be printed, and the
// text that reaches paper when headless Chromium prints the pages.

#include "features/payments/domain/payment_printouts.h"
#include "payment_samples.h"

#include "core/errors/desk_exception.h"
#include "support/printed_page.h"

#include <QFile>

#include <gtest/gtest.h>

namespace navira {
namespace {

using testing::paymentSampleInstant;

// Fixed, because the pages print their preparation time and a live clock would make each run
// differ from the golden copies.
const Instant kPrintedAt = paymentSampleInstant("2026-03-01T10:05:00Z");

QString finalReceipt()
{
    return buildPaymentReceiptHtml(testing::finalSamplePayment(),
                                   QStringLiteral("کلینیک گفتاردرمانی آوا"),
                                   QStringLiteral("IRT"),
                                   kPrintedAt);
}

// The empty clinic name is deliberate, so that the golden copy covers a page without one;
// finalReceipt covers the page with it.
QString provisionalReceipt()
{
    return buildPaymentReceiptHtml(
        testing::provisionalSamplePayment(), QString(), QStringLiteral("IRT"), kPrintedAt);
}

// The count passed in, 12'408, is far above the four sample rows, and the flag after it is true,
// so the page has to say that it shows only part of the list. The other reports here pass 4 and
// false.
QString truncatedReconciliation()
{
    return buildPaymentReconciliationHtml(testing::reconciliationSamplePayments(),
                                          QStringLiteral("کلینیک گفتاردرمانی آوا"),
                                          12'408,
                                          true,
                                          QStringLiteral("IRT"),
                                          kPrintedAt);
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, so the
// calling test still goes on to its next page.
void expectGolden(const QString &html, const char *name)
{
    const QString path
        = qEnvironmentVariable("NAVIRA_TEST_DATA") + QLatin1Char('/') + QString::fromLatin1(name);
    // With the variable set, even to an empty value, the page just built replaces the golden copy
    // and is then compared with itself. Such a run records pages and cannot detect a change in
    // them.
    if (qEnvironmentVariableIsSet("NAVIRA_UPDATE_GOLDEN")) {
        // Scoped to this block so that the file is flushed and closed before it is opened again
        // for reading below.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(html.toUtf8());
    }
    QFile golden(path);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << path.toStdString();
    // Compared as std::string so that a mismatch prints as readable text. Neither file is opened
    // in text mode, so line endings count too.
    EXPECT_EQ(html.toStdString(), QString::fromUtf8(golden.readAll()).toStdString()) << name;
}

TEST(PaymentPrintoutsTest, PagesMatchTheirGoldenCopies)
{
    expectGolden(finalReceipt(), "receipt_final.html");
    expectGolden(provisionalReceipt(), "receipt_provisional.html");
    expectGolden(truncatedReconciliation(), "reconciliation_truncated.html");
}

TEST(PaymentPrintoutsTest, EveryValueIsEscapedQuotesToo)
{
    // This sample carries markup and both kinds of quote in its note and patient name.
    const QString html = provisionalReceipt();
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    // The note contains a closing body tag of its own. Unescaped, it would raise the count to 2
    // and end the page early.
    EXPECT_EQ(html.count(QStringLiteral("</body>")), 1);
    EXPECT_TRUE(html.contains(
        QStringLiteral("&lt;/body&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot;")));
    EXPECT_TRUE(html.contains(QStringLiteral("علی &quot;رضایی&quot; &amp; &lt;پسر&gt;")));
    // The same patient name goes through the report's own builder, so its escaping is checked
    // separately.
    const QString report = truncatedReconciliation();
    EXPECT_FALSE(report.contains(QStringLiteral("<پسر>")));
    EXPECT_TRUE(report.contains(QStringLiteral("علی &quot;رضایی&quot; &amp; &lt;پسر&gt;")));
}

TEST(PaymentPrintoutsTest, ReceiptsAndTotalsNameTheClinicsUnit)
{
    // Only the unit's name changes with the code. The amount keeps its digits, 1,250,000, under
    // IRR and IRT alike.
    const QString rial = buildPaymentReceiptHtml(
        testing::finalSamplePayment(), QString(), QStringLiteral("IRR"), kPrintedAt);
    EXPECT_TRUE(rial.contains(QStringLiteral("<div class=\"l\">ریال</div>")));
    EXPECT_FALSE(rial.contains(QStringLiteral("تومان")));
    // The sentence splits the amount by source: 250,000 comes from the client's credit, and
    // 1,250,000 - 250,000 = 1,000,000 was taken by card.
    EXPECT_TRUE(rial.contains(
        QStringLiteral("۲۵۰٬۰۰۰ ریال از اعتبار مراجع؛ ۱٬۰۰۰٬۰۰۰ ریال کارت\u200Cخوان دریافت شد.")));
    const QString toman = finalReceipt();
    EXPECT_TRUE(toman.contains(QStringLiteral("<div class=\"l\">تومان</div>")));
    const QString report = buildPaymentReconciliationHtml(testing::reconciliationSamplePayments(),
                                                          QString(),
                                                          4,
                                                          false,
                                                          QStringLiteral("IRR"),
                                                          kPrintedAt);
    // The total counts money received, without credit or the payment in conflict: (1,250,000 -
    // 250,000) + 450,000 + (300,000 - 300,000) = 1,450,000. Adding the conflicting 800,000 would
    // give 2,250,000.
    EXPECT_TRUE(report.contains(QStringLiteral("<td class=\"num total\">۱٬۴۵۰٬۰۰۰ ریال</td>")));
    // The flag is false here, so the band must be absent.
    EXPECT_FALSE(report.contains(QStringLiteral("class=\"band\"")));
    // No clinic name: no name and no separator in front of the preparation time.
    EXPECT_TRUE(report.contains(QStringLiteral("<p class=\"sub\">تهیه\u200Cشده در ")));
}

TEST(PaymentPrintoutsTest, PartsBesideNumbersAreJoinedByNoDotAtMidHeight)
{
    // Beside a digit such a dot reads as the Persian zero: the pages join with the comma.
    const QString report = buildPaymentReconciliationHtml(testing::reconciliationSamplePayments(),
                                                          QStringLiteral("کلینیک آوا"),
                                                          4,
                                                          false,
                                                          QStringLiteral("IRR"),
                                                          kPrintedAt);
    for (const QString &page : {finalReceipt(), report}) {
        // An empty result means that no such separator was found; otherwise the failure message
        // shows what was.
        EXPECT_EQ(testing::firstDigitLikeSeparator(page), QString());
    }
    // The name sits in a bdi element, which keeps its text direction from reordering the comma and
    // the words after it.
    EXPECT_TRUE(report.contains(QStringLiteral("<p class=\"sub\"><bdi>کلینیک آوا</bdi>، تهیه")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("، ۴ پرداخت</p>"))) << report.toStdString();
}

TEST(PaymentPrintoutsTest, AnEmptyListPrintsBothEmptyRowsAndZero)
{
    // With no payments the report must still be a whole page, not an error.
    const QString report = buildPaymentReconciliationHtml(
        {}, QString(), 0, false, QStringLiteral("IRT"), kPrintedAt);
    // Exactly two, so losing the sentence from either place, or repeating it elsewhere, fails the
    // test.
    EXPECT_EQ(report.count(QStringLiteral("پرداختی ثبت نشده است.")), 2);
    EXPECT_TRUE(report.contains(QStringLiteral("<td class=\"num total\">۰ تومان</td>")));
}

TEST(PaymentPrintoutsTest, APaymentThatCannotPrintIsRefused)
{
    // Starts from a payment that prints and changes only its save state. The reference stays in
    // place, so the refusal cannot be blamed on a missing one.
    PaymentListItem review = testing::finalSamplePayment();
    review.saveState = derivePaymentSaveState(QStringLiteral("conflict"));
    try {
        buildPaymentReceiptHtml(review, QString(), QString(), kPrintedAt);
        // Reached only when nothing was thrown. It ends the test at once, so the unsent case below
        // is not tried.
        FAIL() << "printed a payment that needs review";
    } catch (const DeskStateException &refused) {
        EXPECT_EQ(refused.message(), QStringLiteral("این پرداخت قابل چاپ نیست."));
    }
    PaymentListItem unsent = testing::finalSamplePayment();
    unsent.saveState = derivePaymentSaveState(QStringLiteral("dirty"));
    // Not every payment without a final state is refused: the queued "pending" sample prints as a
    // provisional slip, while "dirty" does not print at all.
    EXPECT_THROW(buildPaymentReceiptHtml(unsent, QString(), QString(), kPrintedAt),
                 DeskStateException);
}

// (Texts without the lam-alef ligature, which pdftotext gives back reversed.)
TEST(PaymentPrintoutsTest, ChromiumPutsEveryLineOnPaperInOrder)
{
    const testing::PagePrinter printer;
    // A machine without these tools reports the test as skipped, not failed; the golden tests
    // still cover the HTML there.
    if (!printer.available())
        GTEST_SKIP() << "chromium-headless-shell or pdftotext is not installed";
    struct Page
    {
        const char *name;
        QString html;
        // Listed in the order in which they must appear on paper, so a new entry belongs at its
        // place on the page. Amounts and card digits are expected in Persian digits, while
        // reference codes and ids keep their Latin ones.
        QStringList lines;
    };
    const std::vector<Page> pages{
        {"final",
         finalReceipt(),
         {QStringLiteral("رسید پرداخت"),
          QStringLiteral("کلینیک گفتاردرمانی آوا"),
          QStringLiteral("RC-1404-0312"),
          QStringLiteral("مبلغ دریافتی"),
          QStringLiteral("۱٬۲۵۰٬۰۰۰"),
          QStringLiteral("تومان"),
          QStringLiteral("مریم احمدی"),
          QStringLiteral("گواهی پرداخت"),
          // The tracking code as it stands, Latin digits in its own order.
          QStringLiteral("RC-1404-0312"),
          QStringLiteral("۴۸۲۱"),
          QStringLiteral("این رسید را ناویرا صادر کرده است.")}},
        {"provisional",
         provisionalReceipt(),
         {QStringLiteral("ثبت موقت پرداخت"),
          QStringLiteral("0190a0b1-0000-7000-8000-00000000aa01"),
          QStringLiteral("۴۵۰٬۰۰۰"),
          // The hostile note is text on paper.
          QStringLiteral("alert('x')"),
          QStringLiteral("این برگه موقت است و رسید پرداخت نیست")}},
        {"reconciliation",
         truncatedReconciliation(),
         {QStringLiteral("گزارش تطبیق پرداخت"),
          QStringLiteral("۱۲۴۰۸"),
          QStringLiteral("جمع به تفکیک روش"),
          QStringLiteral("۱٬۴۵۰٬۰۰۰"),
          QStringLiteral("ریز پرداخت"),
          QStringLiteral("مریم احمدی"),
          QStringLiteral("نرگس صالحی"),
          QStringLiteral("نیاز به بررسی")}},
    };
    for (const Page &page : pages) {
        const testing::PagePrinter::Printed paper = printer.print(page.html);
        // A printing error ends the whole test, since the remaining pages would go through the
        // same printer. A missing line below only marks the failure, and the loop continues.
        ASSERT_TRUE(paper.error.isEmpty()) << page.name << ": " << paper.error.toStdString();
        const QString missing = testing::firstMissingInOrder(paper.text, page.lines);
        EXPECT_TRUE(missing.isEmpty())
            << page.name << ": missing or out of order: " << missing.toStdString() << "\n"
            << paper.text.toStdString();
    }
}

}  // namespace
}  // namespace navira
