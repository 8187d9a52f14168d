// The printed schedule as a real browser engine lays it out: headless Chromium prints the page to
// PDF and pdftotext reads it back, so every therapist and every row must reach the paper, in
// order. Skipped only where the two programs are not installed (./dev installs both).

#include "features/front_desk/daily_schedule_sample.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace navira {
namespace {

// The text without the bidirectional marks pdftotext puts around right-to-left runs.
QString withoutBidiMarks(QString text)
{
    static const QString kMarks
        = QStringLiteral("\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069");
    text.removeIf([](QChar c) { return kMarks.contains(c); });
    return text;
}

QString run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120'000))
        return QStringLiteral("did not finish");
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAllStandardError()).right(400);
    return {};
}

AppointmentDemo row(const char *therapist, const char *start, const char *patient, const char *file)
{
    AppointmentDemo a
        = testing::sampleAppointment(therapist, start, QString::fromUtf8(patient), "CONFIRMED");
    a.fileNumber = QString::fromLatin1(file);
    return a;
}

TEST(DailyScheduleBrowserTest, EveryTherapistAndRowReachesThePrintedPageInOrder)
{
    const QString chromium
        = QStandardPaths::findExecutable(QStringLiteral("chromium-headless-shell"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (chromium.isEmpty() || pdftotext.isEmpty())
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

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString page = folder.filePath(QStringLiteral("schedule.html"));
    const QString pdf = folder.filePath(QStringLiteral("schedule.pdf"));
    {
        QFile out(page);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(html.toUtf8());
    }
    const QString printed
        = run(chromium,
              {QStringLiteral("--no-sandbox"),
               QStringLiteral("--disable-gpu"),
               QStringLiteral("--user-data-dir=") + folder.filePath(QStringLiteral("profile")),
               QStringLiteral("--no-pdf-header-footer"),
               QStringLiteral("--print-to-pdf=") + pdf,
               QUrl::fromLocalFile(page).toString()});
    ASSERT_TRUE(printed.isEmpty()) << printed.toStdString();
    QByteArray text;
    const QString read = run(pdftotext, {pdf, QStringLiteral("-")}, &text);
    ASSERT_TRUE(read.isEmpty()) << read.toStdString();
    const QString paper = withoutBidiMarks(QString::fromUtf8(text));

    // (Names without the lam-alef ligature, which pdftotext gives back reversed.)
    // Within a row the extraction order of the cells follows the layout, not the reading; across
    // rows and tables it is the page's order. So names and file numbers are each checked in turn.
    const auto expectInOrder = [&paper](const QStringList &texts) {
        qsizetype at = 0;
        for (const QString &expected : texts) {
            const qsizetype found = paper.indexOf(expected, at);
            ASSERT_GE(found, 0) << "missing or out of order: " << expected.toStdString() << "\n"
                                << paper.toStdString();
            at = found + expected.size();
        }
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
