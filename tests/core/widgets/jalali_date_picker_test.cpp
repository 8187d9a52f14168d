/*
 * Pins the Jalali month grid, the date picker dialog, the calendar toggle and the phone number
 * view against a fixed server time. The picker is given instants but no zone or clock, so the
 * fixture installs a Tehran server time before each picker test and removes it afterwards. Dates
 * go in as UTC instants and are checked as Gregorian QDate values and Persian titles. Dialogs are
 * mostly built directly and driven through their buttons; one test opens the picker over a window
 * and awaits its answer. The phone tests run on the fixture's fake clipboard and timers, so no
 * real time passes.
 */
#include "core/widgets/jalali_date_picker.h"

#include "core/time/server_time.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/phone_text.h"
#include "widget_test_support.h"

#include <QTest>

namespace navira {
namespace {

// Unwraps the parsed value without checking it, so pass well-formed literals. The Z matters:
// 08:00Z is 11:30 in Tehran, the same calendar day, while 21:00Z already falls on the next one.
Instant isoInstant(const char *iso)
{
    return Instant::parseIso(QString::fromLatin1(iso)).value();
}

class JalaliPickerTest : public DeskWidgetFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the installed server time lives
        // wholly inside its lifetime.
        DeskWidgetFixture::SetUp();
        m_serverTime.configureServerTime(QStringLiteral("Asia/Tehran"));
        m_serverTime.install();
    }
    void TearDown() override
    {
        m_serverTime.uninstall();
        DeskWidgetFixture::TearDown();
    }

    // 30 Esfand 1403 in Tehran.
    ServerTime m_serverTime{std::make_shared<ManualClock>(isoInstant("2025-03-20T08:00:00Z"))};
};

// Each row takes a day from the middle or edge of a month and expects the whole month around it.
// Weeks start on Saturday, so leading is the number of empty cells before day 1: 1 Farvardin 1404
// is Friday 21 March 2025, which leaves six.
TEST_F(JalaliPickerTest, GridsAcrossALeapYear)
{
    const struct
    {
        const char *anyDayOfMonth;  // Gregorian
        int year, month, leading, days;
        const char *title;
    } cases[] = {
        {"2025-03-21", 1404, 1, 6, 31, "فروردین ۱۴۰۴"},  // begins on a Friday
        {"2024-12-25", 1403, 10, 0, 30, "دی ۱۴۰۳"},      // begins on a Saturday
        {"2025-03-20", 1403, 12, 4, 30, "اسفند ۱۴۰۳"},   // leap Esfand
        {"2024-03-01", 1402, 12, 3, 29, "اسفند ۱۴۰۲"},   // common Esfand
        {"2024-10-01", 1403, 7, 1, 30, "مهر ۱۴۰۳"},
    };
    for (const auto &c : cases) {
        const JalaliMonthGrid grid = buildJalaliMonthGrid(
            QDate::fromString(QString::fromLatin1(c.anyDayOfMonth), Qt::ISODate));
        SCOPED_TRACE(c.anyDayOfMonth);
        EXPECT_EQ(grid.year, c.year);
        EXPECT_EQ(grid.month, c.month);
        EXPECT_EQ(grid.title, QString::fromUtf8(c.title));
        // There are blanks in front but none behind: Esfand 1403 has 4 + 30 = 34 cells, not 35. It
        // is an ASSERT because the lines below index up to this size.
        ASSERT_EQ(grid.cells.size(), size_t(c.leading + c.days));
        for (int i = 0; i < c.leading; ++i)
            EXPECT_FALSE(grid.cells[size_t(i)].has_value());
        ASSERT_TRUE(grid.cells[size_t(c.leading)].has_value());
        EXPECT_EQ(grid.cells[size_t(c.leading)]->label, QStringLiteral("۱"));
        // Converts the last cell's Gregorian date back to Jalali, so a month that is one day short
        // or long shows up even if the labels look right.
        EXPECT_EQ(PersianDateTime::toJalali(grid.cells.back()->date).day, c.days);
        EXPECT_EQ(jalaliDaysInMonth(c.year, c.month), c.days);
    }
    // The day after the last day of leap Esfand is Nowruz.
    EXPECT_EQ(buildJalaliMonthGrid(QDate(2025, 3, 1)).cells.back()->date, QDate(2025, 3, 20));
}

TEST_F(JalaliPickerTest, SelectionFollowsTheServerZone)
{
    // 00:30 in Tehran on 1 Farvardin, still 20 March in UTC.
    std::unique_ptr<JalaliDatePickerDialog> picker(
        makeJalaliDatePicker(isoInstant("2025-03-20T21:00:00Z")));
    EXPECT_EQ(picker->selected(), QDate(2025, 3, 21));
    EXPECT_EQ(picker->titleText(), QStringLiteral("فروردین ۱۴۰۴"));
    // Default range: the same day two years either side of the server's today.
    EXPECT_TRUE(picker->inRange(QDate(2023, 3, 20)));
    // The range hangs on the server's today, 20 March 2025, not on the selection, 21 March.
    // Counted from the selection, it would begin on 21 March 2023 and still include 21 March 2027.
    EXPECT_FALSE(picker->inRange(QDate(2023, 3, 19)));
    EXPECT_TRUE(picker->inRange(QDate(2027, 3, 20)));
    EXPECT_FALSE(picker->inRange(QDate(2027, 3, 21)));
}

TEST_F(JalaliPickerTest, RangeEndsAreInclusiveAndOutsideDaysCannotBeTapped)
{
    std::unique_ptr<JalaliDatePickerDialog> picker(
        makeJalaliDatePicker(isoInstant("2025-03-10T08:00:00Z"),
                             isoInstant("2025-03-05T08:00:00Z"),
                             isoInstant("2025-03-20T08:00:00Z")));
    // The four dates lie in Esfand 1403, 19 February to 20 March 2025, the month on view. The two
    // range ends are enabled; the day just before the start and the first of the month are not.
    const struct
    {
        QDate date;
        bool enabled;
    } cases[] = {{QDate(2025, 3, 4), false},
                 {QDate(2025, 3, 5), true},
                 {QDate(2025, 3, 20), true},
                 {QDate(2025, 2, 19), false}};
    for (const auto &c : cases) {
        JalaliDayCell *cell = picker->cellOf(c.date);
        ASSERT_TRUE(cell) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(cell->isEnabled(), c.enabled) << c.date.toString(Qt::ISODate).toStdString();
    }
    // A real mouse event is sent to the disabled cell, and the selection must stay where it was.
    // The click on 20 March then shows that an enabled cell does react, and that one cell can be
    // both selected and today.
    QTest::mouseClick(picker->cellOf(QDate(2025, 3, 4)), Qt::LeftButton);
    EXPECT_EQ(picker->selected(), QDate(2025, 3, 10));
    QTest::mouseClick(picker->cellOf(QDate(2025, 3, 20)), Qt::LeftButton);
    EXPECT_EQ(picker->selected(), QDate(2025, 3, 20));
    EXPECT_TRUE(picker->cellOf(QDate(2025, 3, 20))->isSelectedDay());
    EXPECT_TRUE(picker->cellOf(QDate(2025, 3, 20))->isToday());
}

TEST_F(JalaliPickerTest, TodayMovesTheViewAndSelectsOnlyInsideTheRange)
{
    // The range lies wholly in the past: today only moves the view.
    std::unique_ptr<JalaliDatePickerDialog> past(
        makeJalaliDatePicker(isoInstant("2024-06-01T08:00:00Z"),
                             isoInstant("2024-05-01T08:00:00Z"),
                             isoInstant("2024-07-01T08:00:00Z")));
    past->todayButton()->click();
    EXPECT_EQ(past->titleText(), QStringLiteral("اسفند ۱۴۰۳"));
    EXPECT_EQ(past->selected(), QDate(2024, 6, 1));

    // With no bounds given, the default range contains the server's today, so the same button now
    // selects it as well as moving the view.
    std::unique_ptr<JalaliDatePickerDialog> open(
        makeJalaliDatePicker(isoInstant("2024-06-01T08:00:00Z")));
    open->todayButton()->click();
    EXPECT_EQ(open->selected(), QDate(2025, 3, 20));
}

TEST_F(JalaliPickerTest, MonthsCarryAcrossTheYearAndKeepTheSelection)
{
    // 25 March 2025 is 5 Farvardin 1404, so one step back crosses into the previous year and two
    // steps forward land in month 2. Twelve steps back from there change the year alone.
    std::unique_ptr<JalaliDatePickerDialog> picker(
        makeJalaliDatePicker(isoInstant("2025-03-25T08:00:00Z")));
    picker->previousButton()->click();
    EXPECT_EQ(picker->titleText(), QStringLiteral("اسفند ۱۴۰۳"));
    picker->nextButton()->click();
    picker->nextButton()->click();
    EXPECT_EQ(picker->titleText(), QStringLiteral("اردیبهشت ۱۴۰۴"));
    EXPECT_EQ(picker->selected(), QDate(2025, 3, 25));
    for (int i = 0; i < 12; ++i)
        picker->shiftMonth(-1);
    EXPECT_EQ(picker->titleText(), QStringLiteral("اردیبهشت ۱۴۰۳"));
}

TEST_F(JalaliPickerTest, ConfirmReturnsTheSelectionEvenOutsideTheRangeAndCancelNone)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    for (bool confirm : {true, false}) {
        // Two layers: the outer optional says whether the task has finished, the inner one is its
        // answer. Without the outer one, a cancelled picker could not be told from one still open.
        std::optional<std::optional<QDate>> answer;
        // Task and target come in as parameters, which the coroutine frame keeps for itself, save
        // that out is a reference: answer must outlive the running task.
        auto keep = [](QCoro::Task<std::optional<QDate>> task,
                       std::optional<std::optional<QDate>> &out) -> QCoro::Task<> {
            out = co_await std::move(task);
        };
        auto running = keep(
            showJalaliDatePicker(
                &window, isoInstant("2020-01-01T08:00:00Z"), isoInstant("2025-01-01T08:00:00Z")),
            answer);
        // QCoro tasks start at once, so the route is already open here without a turn of the event
        // loop. The click likewise has to complete the task before the next check.
        auto *route = DeskOverlayHost::find(&window)->openRoutes().back();
        auto *picker = qobject_cast<JalaliDatePickerDialog *>(route->page());
        ASSERT_TRUE(picker);
        (confirm ? picker->confirmButton() : picker->cancelButton())->click();
        ASSERT_TRUE(answer.has_value());
        if (confirm)
            EXPECT_EQ(*answer, std::optional<QDate>(QDate(2020, 1, 1)));
        else
            EXPECT_FALSE(answer->has_value());
    }
    m_frames.advance(500);
}

TEST_F(JalaliPickerTest, CalendarToggleCallsBackForEitherSegment)
{
    // Declared before the toggle because the callback writes to it by reference.
    std::vector<ScheduleCalendarSystem> chosen;
    CalendarSystemToggle toggle(ScheduleCalendarSystem::jalali,
                                [&](ScheduleCalendarSystem s) { chosen.push_back(s); });
    QAbstractButton *jalali = toggle.segment(ScheduleCalendarSystem::jalali);
    QAbstractButton *gregorian = toggle.segment(ScheduleCalendarSystem::gregorian);
    EXPECT_EQ(jalali->accessibleName(), QStringLiteral("تقویم شمسی"));
    EXPECT_TRUE(jalali->isChecked());
    EXPECT_FALSE(gregorian->isChecked());
    // Clicking the segment that is already current must call back too, hence two entries in
    // chosen.
    jalali->click();
    gregorian->click();
    EXPECT_EQ(chosen,
              (std::vector{ScheduleCalendarSystem::jalali, ScheduleCalendarSystem::gregorian}));
    EXPECT_TRUE(jalali->isChecked());  // stateless: the current value comes from outside
    EXPECT_FALSE(gregorian->isChecked());
}

using PhoneTextTest = DeskWidgetFixture;

TEST_F(PhoneTextTest, ShowsLeftToRightAndCopiesTheAsciiForm)
{
    // An Iranian number loses +98 and gains a leading 0, while a foreign one keeps its + and
    // country code. Both are shown in Persian digits but copied in ASCII. Blank and missing values
    // give a dash.
    const struct
    {
        std::optional<QString> stored;
        const char *shown;
        const char *copied;  // nullptr: nothing to copy
    } cases[] = {
        {QStringLiteral("+989121234567"), "۰۹۱۲۱۲۳۴۵۶۷", "09121234567"},
        {QStringLiteral("+14155550123"), "+۱۴۱۵۵۵۵۰۱۲۳", "+14155550123"},
        {QStringLiteral("   "), "—", nullptr},
        {std::nullopt, "—", nullptr},
    };
    const DeskTextStyle style = AppTheme::current().bodyMedium;
    for (const auto &c : cases) {
        // A fresh clipboard per row, so that zero copies means none from this row.
        m_clipboard = FakeDeskClipboard();
        PhoneText phone(c.stored, style);
        EXPECT_EQ(phone.shownText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(phone.layoutDirection(), Qt::LeftToRight);
        phone.click();
        if (c.copied) {
            EXPECT_EQ(m_clipboard.text(), QString::fromLatin1(c.copied));
            EXPECT_TRUE(phone.isJustCopied());
            EXPECT_EQ(phone.toolTip(), QStringLiteral("کپی شد"));
        } else {
            EXPECT_EQ(m_clipboard.copies(), 0);
            EXPECT_FALSE(phone.isJustCopied());
            EXPECT_TRUE(phone.toolTip().isEmpty());
        }
    }
}

// A second click copies again but does not restart the countdown: clicks at 0 and 1000 ms still
// clear the mark at 1500, not 2500. The steps of 499 and 1 ms test both sides of that moment.
TEST_F(PhoneTextTest, TheMarkGoes1500MsAfterTheFirstClick)
{
    PhoneText phone(QStringLiteral("09121234567"), AppTheme::current().bodyMedium);
    EXPECT_EQ(phone.toolTip(), QStringLiteral("برای کپی کلیک کنید"));
    phone.click();
    m_timers.advance(std::chrono::milliseconds(1000));
    phone.click();
    EXPECT_EQ(m_clipboard.copies(), 2);
    m_timers.advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(phone.isJustCopied());
    m_timers.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(phone.isJustCopied());

    // A view gone before its 1500 ms leaves nothing behind.
    auto gone = std::make_unique<PhoneText>(QStringLiteral("09121234567"),
                                            AppTheme::current().bodyMedium);
    // Destroyed with its countdown pending; advancing past 1500 ms would run any callback left
    // behind.
    gone->click();
    gone.reset();
    m_timers.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(m_timers.activeCount(), 0u);
}

}  // namespace
}  // namespace navira
