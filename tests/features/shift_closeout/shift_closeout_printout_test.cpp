// The printed shift report: two pages against their golden copies, the edges of each section,
// escaping, the digits of counts and of money, and the text Chromium puts on paper, in order.

#include "features/shift_closeout/closeout_samples.h"
#include "support/printed_page.h"

#include "features/shift_closeout/domain/shift_closeout_printout.h"

#include <QFile>

#include <gtest/gtest.h>

namespace navira {
namespace {

QString quietPage()
{
    return buildShiftCloseoutHtml(ShiftCloseoutReport::of(testing::quietCloseoutInputs()));
}

QString troubledPage()
{
    return buildShiftCloseoutHtml(ShiftCloseoutReport::of(testing::troubledCloseoutInputs()));
}

void expectShiftGolden(const QString &html, const char *name)
{
    const QString path
        = qEnvironmentVariable("NAVIRA_TEST_DATA") + QLatin1Char('/') + QString::fromLatin1(name);
    if (qEnvironmentVariableIsSet("NAVIRA_UPDATE_GOLDEN")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(html.toUtf8());
    }
    QFile golden(path);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(html.toStdString(), QString::fromUtf8(golden.readAll()).toStdString()) << name;
}

TEST(ShiftCloseoutPrintoutTest, PagesMatchTheirGoldenCopies)
{
    expectShiftGolden(quietPage(), "shift_report_settled.html");
    expectShiftGolden(troubledPage(), "shift_report_troubled.html");
}

TEST(ShiftCloseoutPrintoutTest, EveryLineEndsWithOneLineFeed)
{
    for (const QString &page : {quietPage(), troubledPage()}) {
        EXPECT_TRUE(page.endsWith(QStringLiteral("</body></html>\n")));
        EXPECT_FALSE(page.contains(QStringLiteral("\n\n")));
        EXPECT_FALSE(page.contains(QLatin1Char('\r')));
    }
}

TEST(ShiftCloseoutPrintoutTest, ASettledCleanDayPrintsTheOkBandAndNothingOpen)
{
    const QString page = quietPage();
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"band ok\">\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"verdict\">وضعیت: آمادهٔ تحویل</div>")));
    EXPECT_TRUE(page.contains(QStringLiteral("\n<p>کاری باز نمانده است.</p>\n")));
    // No location and no operator: the clinic and the day only.
    EXPECT_TRUE(page.contains(
        QStringLiteral("<p class=\"sub\"><bdi>کلینیک گفتاردرمانی آوا</bdi>، ۱۴۰۴/۱۲/۱۰</p>")));
    EXPECT_FALSE(page.contains(QStringLiteral("رسید هنوز با سرور")));
}

TEST(ShiftCloseoutPrintoutTest, PartsBesideNumbersAreJoinedByNoDotAtMidHeight)
{
    // Beside a digit such a dot reads as the Persian zero: the report joins with the comma.
    for (const QString &page : {quietPage(), troubledPage()}) {
        EXPECT_EQ(testing::firstDigitLikeSeparator(page), QString());
    }
    EXPECT_TRUE(troubledPage().contains(QStringLiteral("\u060C ")));
}

TEST(ShiftCloseoutPrintoutTest, FutureAppointmentsAloneOpenTheTableWithFourZeros)
{
    CloseoutInputs inputs = testing::quietCloseoutInputs();
    inputs.appointments = {testing::closeoutAppointment(
        "2026-03-01T17:00:00.000Z", QStringLiteral("کاوه شریفی"), "SCHEDULED")};
    inputs.payments.clear();
    const QString page = buildShiftCloseoutHtml(ShiftCloseoutReport::of(inputs));
    EXPECT_EQ(page.count(QStringLiteral("<td class=\"num\">۰</td>")), 4);
    EXPECT_FALSE(page.contains(QStringLiteral("<h2>نوبت\u200Cهای بدون تعیین وضعیت</h2>")));
    EXPECT_FALSE(page.contains(QStringLiteral("کاری باز نمانده است.")));
    // No payments: one empty row and a zero grand total.
    EXPECT_TRUE(page.contains(
        QStringLiteral("<tr><td colspan=\"2\" class=\"muted\">دریافتی ثبت نشده است.</td></tr>\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"num total\">۰ تومان</td>")));
}

TEST(ShiftCloseoutPrintoutTest, CountsAndMoneyArePersianAndDataIsText)
{
    const QString page = troubledPage();
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"band bad\">\n")));
    EXPECT_TRUE(page.contains(
        QStringLiteral("<div class=\"muted\">در صف ارسال: ۲، تعارض باز: ۱، ردشده: ۱، ")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<p class=\"sub\">۳ رسید هنوز با سرور همگام نشده است.</p>")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<tr><td>نقد</td><td class=\"num\">۷۵۰٬۰۰۰ تومان</td></tr>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"num total\">۱٬۷۵۰٬۰۰۰ تومان</td>")));
    // An appointment row: its Latin time in the clinic zone, its escaped name.
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<tr><td class=\"num\">09:00</td><td><bdi>علی &amp; &lt;رضایی&gt;</bdi></td></tr>")));
    // A typed entity prints as typed; markup never leaves its text.
    EXPECT_TRUE(
        page.contains(QStringLiteral("<li><bdi>قبض &amp;amp; &lt;b&gt;برق&lt;/b&gt;</bdi></li>")));
    EXPECT_FALSE(page.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("، تحویل\u200Cدهنده: <bdi>سارا &lt;کریمی&gt;</bdi></p>")));
}

// (Texts without the lam-alef ligature, marks above a letter or digits inside a Persian run, which
// pdftotext gives back reordered.)
TEST(ShiftCloseoutPrintoutTest, ChromiumPutsALongDayOnTwoSheetsInOrder)
{
    const testing::PagePrinter printer;
    if (!printer.available())
        GTEST_SKIP() << "chromium-headless-shell or pdftotext is not installed";
    // A long day: enough appointments left open that the report runs onto a second sheet.
    CloseoutInputs inputs = testing::troubledCloseoutInputs();
    const QStringList names{QStringLiteral("مریم احمدی"),
                            QStringLiteral("کاوه شریفی"),
                            QStringLiteral("پریسا یزدانی"),
                            QStringLiteral("بهرام نادری")};
    for (int i = 0; i < 40; ++i) {
        const QByteArray start = QStringLiteral("2026-03-01T%1:%2:00.000Z")
                                     .arg(6 + i / 6, 2, 10, QLatin1Char('0'))
                                     .arg((i % 6) * 10, 2, 10, QLatin1Char('0'))
                                     .toLatin1();
        inputs.appointments.push_back(
            testing::closeoutAppointment(start.constData(), names[i % names.size()], "CONFIRMED"));
    }
    inputs.appointments.back().patientName = QStringLiteral("زهرا موسوی");
    const testing::PagePrinter::Printed paper
        = printer.print(buildShiftCloseoutHtml(ShiftCloseoutReport::of(inputs)));
    ASSERT_TRUE(paper.error.isEmpty()) << paper.error.toStdString();
    // pdftotext ends every sheet with a form feed.
    EXPECT_EQ(paper.text.count(QChar(u'\f')), 2) << paper.text.toStdString();
    // The notes come after the page break, the last open appointment before them.
    const qsizetype pageBreak = paper.text.indexOf(QChar(u'\f'));
    EXPECT_GT(paper.text.indexOf(QStringLiteral("نزد نگهبان است")), pageBreak);
    EXPECT_LT(paper.text.indexOf(QStringLiteral("زهرا موسوی")),
              paper.text.indexOf(QStringLiteral("یادداشت تحویل")));
    const QString missing
        = testing::firstMissingInOrder(paper.text,
                                       {QStringLiteral("گزارش بستن شیفت"),
                                        QStringLiteral("ونک"),
                                        QStringLiteral("نیازمند رسیدگی"),
                                        QStringLiteral("دریافتی\u200Cهای امروز"),
                                        QStringLiteral("۷۵۰٬۰۰۰"),
                                        QStringLiteral("۱٬۷۵۰٬۰۰۰"),
                                        QStringLiteral("رسید هنوز با سرور همگام نشده است."),
                                        QStringLiteral("کارهای باز"),
                                        QStringLiteral("09:00"),
                                        QStringLiteral("زهرا موسوی"),
                                        QStringLiteral("نرگس صالحی"),
                                        QStringLiteral("یادداشت تحویل"),
                                        QStringLiteral("نزد نگهبان است"),
                                        QStringLiteral("برق"),
                                        QStringLiteral("تهیه\u200Cشده در")});
    EXPECT_TRUE(missing.isEmpty()) << "missing or out of order: " << missing.toStdString() << "\n"
                                   << paper.text.toStdString();
}

// An override mark in one name turns only that name around: the location and the operator after
// it still read as written.
TEST(ShiftCloseoutPrintoutTest, AnOverrideInTheClinicsNameStaysInsideIt)
{
    const testing::PagePrinter printer;
    if (!printer.available())
        GTEST_SKIP() << "chromium-headless-shell or pdftotext is not installed";
    CloseoutInputs inputs = testing::quietCloseoutInputs();
    inputs.clinicName = QStringLiteral("Ava \u202EClinic");
    inputs.locationName = QStringLiteral("Vanak Branch");
    inputs.operatorName = QStringLiteral("Sara Karimi");
    const QString html = buildShiftCloseoutHtml(ShiftCloseoutReport::of(inputs));
    const testing::PagePrinter::Printed paper = printer.print(html);
    ASSERT_TRUE(paper.error.isEmpty()) << paper.error.toStdString();
    EXPECT_TRUE(paper.text.contains(QStringLiteral("Vanak Branch"))) << paper.text.toStdString();
    EXPECT_TRUE(paper.text.contains(QStringLiteral("Sara Karimi"))) << paper.text.toStdString();
    EXPECT_TRUE(paper.text.contains(QStringLiteral("گزارش بستن شیفت")));
}

}  // namespace
}  // namespace navira
