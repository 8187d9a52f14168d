// The printed schedule of a day: the page's source against its golden copy (names that carry
// markup characters stay text), and the grouping, order and time spans it is built from.

#include "features/front_desk/domain/daily_schedule_page.h"
#include "features/front_desk/daily_schedule_sample.h"
#include "support/printed_page.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace navira {
namespace {

QString goldenPath()
{
    return qEnvironmentVariable("NAVIRA_TEST_DATA") + QStringLiteral("/daily_schedule.html");
}

TEST(DailySchedulePageTest, ThePageMatchesItsGoldenCopy)
{
    const QString html = testing::sampleDailyScheduleHtml();
    if (qEnvironmentVariableIsSet("NAVIRA_UPDATE_GOLDEN")) {
        QFile out(goldenPath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(html.toUtf8());
    }
    QFile golden(goldenPath());
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath().toStdString();
    EXPECT_EQ(html.toStdString(), QString::fromUtf8(golden.readAll()).toStdString());
}

TEST(DailySchedulePageTest, EveryTextFromTheDataIsEscaped)
{
    const QString html = testing::sampleDailyScheduleHtml();
    EXPECT_TRUE(
        html.contains(QStringLiteral("&lt;b&gt;سارا&lt;/b&gt; &amp; &quot;مینا&quot; &#39;")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h2><bdi>دکتر &lt;script&gt;</bdi></h2>")));
    EXPECT_TRUE(html.contains(QStringLiteral("شعبه &amp; مرکز")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
}

TEST(DailySchedulePageTest, GroupsAreByNameWithTheUnnamedFirstAndRowsByStart)
{
    const QString html = testing::sampleDailyScheduleHtml();
    QStringList headings;
    QRegularExpressionMatchIterator h2
        = QRegularExpression(QStringLiteral("<h2><bdi>(.*?)</bdi></h2>")).globalMatch(html);
    while (h2.hasNext())
        headings << h2.next().captured(1);
    EXPECT_EQ(headings,
              (QStringList{QStringLiteral("—"),
                           QStringLiteral("دکتر &lt;script&gt;"),
                           QStringLiteral("دکتر احمدی")}));
    // The sub line counts every appointment given, the cancelled one too.
    EXPECT_TRUE(html.contains(QStringLiteral("، ۵ نوبت</p>")));
    // Beside a digit a dot at mid height reads as the Persian zero: the parts join with a comma.
    EXPECT_EQ(testing::firstDigitLikeSeparator(html), QString());
    // Out of order in, by start out; an end that does not parse with no length is 45 minutes.
    EXPECT_LT(html.indexOf(QStringLiteral("۰۹:۰۰–۰۹:۴۵")),
              html.indexOf(QStringLiteral("۱۰:۳۰–۱۱:۰۰")));
    // A status code the desk does not know is printed as unknown, never as the code.
    EXPECT_FALSE(html.contains(QStringLiteral("STRANGE_CODE")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>نامشخص</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>لغو توسط مراجع</td>")));
}

}  // namespace
}  // namespace navira
