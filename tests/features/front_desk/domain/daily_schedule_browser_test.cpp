// The printed schedule as a real browser engine lays it out: headless Chromium prints the page to
// PDF and pdftotext reads it back, so every therapist and every row must reach the paper, in
// order. Skipped only where the two programs are not installed (./dev installs both).

#include "features/front_desk/daily_schedule_sample.h"
#include "support/printed_page.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

AppointmentDemo row(const char *therapist, const char *start, const char *patient, const char *file)
{
    AppointmentDemo a
        = testing::sampleAppointment(therapist, start, QString::fromUtf8(patient), "CONFIRMED");
    a.fileNumber = QString::fromLatin1(file);
    return a;
}

TEST(DailyScheduleBrowserTest, EveryTherapistAndRowReachesThePrintedPageInOrder)
{
    const testing::PagePrinter printer;
    if (!printer.available())
        GTEST_SKIP() << "chromium-headless-shell or pdftotext is not installed";

    // Given out of order: the page puts the therapists by name and each one's rows by start.
    const std::vector<AppointmentDemo> day{
        row("t-b", "2026-03-01T08:00:00.000Z", "نرگس امینی", "P-204"),
        row("t-a", "2026-03-01T06:30:00.000Z", "بهرام نادری", "P-102"),
        row("t-b", "2026-03-01T05:30:00.000Z", "لیدا کاظمی", "P-203"),
        row("t-a", "2026-03-01T05:00:00.000Z", "کاوه شریفی", "P-101"),
        row("t-a", "2026-03-01T10:00:00.000Z", "پریسا یزدانی", "P-103"),
    };
    const std::map<QString, QString> names{{QStringLiteral("t-a"), QStringLiteral("دکتر بهاری")},
                                           {QStringLiteral("t-b"), QStringLiteral("دکتر توکلی")}};
    const QString html = dailyScheduleHtml(
        day, QStringLiteral("Asia/Tehran"), QDate(2026, 3, 1), QStringLiteral("شعبهٔ مرکزی"), names);

    const testing::PagePrinter::Printed paper = printer.print(html);
    ASSERT_TRUE(paper.error.isEmpty()) << paper.error.toStdString();

    // (Names without the lam-alef ligature, which pdftotext gives back reversed.)
    // Within a row the extraction order of the cells follows the layout, not the reading; across
    // rows and tables it is the page's order. So names and file numbers are each checked in turn.
    const auto expectInOrder = [&paper](const QStringList &texts) {
        const QString missing = testing::firstMissingInOrder(paper.text, texts);
        EXPECT_TRUE(missing.isEmpty())
            << "missing or out of order: " << missing.toStdString() << "\n"
            << paper.text.toStdString();
    };
    expectInOrder({QStringLiteral("دکتر بهاری"),
                   QStringLiteral("کاوه شریفی"),
                   QStringLiteral("بهرام نادری"),
                   QStringLiteral("پریسا یزدانی"),
                   QStringLiteral("دکتر توکلی"),
                   QStringLiteral("لیدا کاظمی"),
                   QStringLiteral("نرگس امینی")});
    expectInOrder({QStringLiteral("P-101"),
                   QStringLiteral("P-102"),
                   QStringLiteral("P-103"),
                   QStringLiteral("P-203"),
                   QStringLiteral("P-204")});
}

}  // namespace
}  // namespace navira
