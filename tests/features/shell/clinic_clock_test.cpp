/*
 * Checks the clinic clock from its pure functions up to the chip and its popover. The functions
 * turn an instant and a zone into dates, times and the delay to the next tick; the chip shows them
 * and keeps one timer running, and the popover adds seconds and a month grid whose days open the
 * front desk. The widget tests share a manual clock and a manual timer source, set 10 ms before
 * midnight in Tehran, so a small advance crosses both the minute and the day. Overrides have to be
 * in the container before a chip is made from it.
 */
#include "features/shell/domain/clinic_clock.h"
#include "core/settings/application/desk_settings_providers.h"
#include "core/theme/desk_palette.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/jalali_date_picker.h"
#include "core/widgets/widget_test_support.h"
#include "features/shell/application/clinic_clock_info.h"
#include "features/shell/presentation/clinic_clock_chip.h"
#include "features/shell/presentation/clock_popover_panel.h"
#include "support/database/temp_folder.h"

#include <QLabel>
#include <QTest>

namespace navira {
namespace {

Instant clockInstant(const char *iso)
{
    return Instant::parseIso(QString::fromLatin1(iso)).value();
}

// The delay is the distance to the next full minute plus 20 ms, where "next" is strictly later:
// exactly on the minute gives 60,000 + 20, and 10 ms before it gives 10 + 20 = 30.
TEST(ClinicClockTest, TheTickFalls20MsAfterTheNextEpochMinute)
{
    const struct
    {
        const char *name;
        qint64 millis;
        qint64 delayMs;
    } cases[] = {
        {"on_the_minute", 1'780'000'020'000, 60'020},
        {"ten_ms_before", 1'780'000'019'990, 30},
        {"just_after", 1'780'000'020'001, 60'019},
        {"before_1970", -1, 21},
    };
    // The row at -1 ms guards the rounding before 1970. The next minute is 0, so the delay is 1 +
    // 20 = 21; a plain C++ remainder, which is -1 here, would lead to 60,021.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clockMinuteTickDelay(Instant::fromMillis(c.millis)),
                  std::chrono::milliseconds(c.delayMs));
    }
}

TEST(ClinicClockTest, DatesAndTimesInTheClinicZoneWhateverTheWorkstationZone)
{
    // Tehran is 3:30 ahead of UTC, so this is 23:59:59.990 on the 21st there, while in Tokyo, 9
    // hours ahead, it is already 05:29 on the 22nd.
    const Instant late = clockInstant("2026-12-21T20:29:59.990Z");
    EXPECT_EQ(clinicWallDate(late, QStringLiteral("Asia/Tehran")), QDate(2026, 12, 21));
    EXPECT_EQ(clinicWallDate(late, QStringLiteral("Asia/Tokyo")), QDate(2026, 12, 22));
    EXPECT_EQ(clinicHm(late, QStringLiteral("Asia/Tehran")),
              std::make_pair(QStringLiteral("۲۳"), QStringLiteral("۵۹")));
    // From here the functions take a plain date, so the zone must have been applied before they
    // are called.
    EXPECT_EQ(clinicChipDateText(QDate(2026, 12, 22)), QStringLiteral("سه شنبه ۱ دی ۱۴۰۵"));
    EXPECT_EQ(clinicGregorianDateText(QDate(2026, 12, 22)), QStringLiteral("22 December 2026"));
    EXPECT_EQ(clinicEnglishWeekday(QDate(2026, 12, 22)), QStringLiteral("Tuesday"));
    EXPECT_EQ(frontDeskDayLocation(QDate(2026, 12, 22)),
              QStringLiteral("/front-desk?date=2026-12-22"));
}

class ClinicClockChipTest : public DeskWidgetFixture
{
protected:
    void SetUp() override
    {
        DeskWidgetFixture::SetUp();
        m_clock.set(clockInstant("2026-12-21T20:29:59.990Z"));
        // The shared pointer has an empty owner: it points at the fixture's clock and will not
        // delete it. The clock belongs to the base class, so it outlives the container, which is
        // destroyed first.
        container.overrideWithValue(
            clockProvider, std::shared_ptr<const Clock>(std::shared_ptr<void>(), &m_clock));
        container.overrideWithValue(
            timerSourceProvider, std::shared_ptr<TimerSource>(std::shared_ptr<void>(), &m_timers));
        // Settings are kept under the temporary folder, so a test neither reads nor changes those
        // of the machine.
        container.overrideWithValue(
            deskSettingsStoreProvider,
            std::make_shared<const DeskSettingsStore>([path = m_folder.path()] { return path; }));
        // The name is copied when the provider is built, not here in SetUp. A test can therefore
        // still change m_clinicName, provided it does so before the chip is made.
        container.overrideWith(clinicClockInfoProvider, [this](state::Ref &) {
            return std::make_unique<ClinicClockInfo>(
                [name = m_clinicName]() -> QCoro::Task<QString> { co_return name; });
        });
    }
    // Each test holds the chip in a local variable, so it is gone before the container it reads
    // from.
    std::unique_ptr<ClinicClockChip> makeChip()
    {
        auto chip = std::make_unique<ClinicClockChip>(
            container, [this](const QString &location) { m_went.push_back(location); });
        chip->setLayoutDirection(Qt::RightToLeft);
        return chip;
    }

    testing::TempFolder m_folder;
    QString m_clinicName = QStringLiteral("کلینیک آوا");
    state::ProviderContainer container;
    QStringList m_went;
};

TEST_F(ClinicClockChipTest, RedrawsTwentyMsAfterTheClinicMinuteTurnsTheDay)
{
    auto chip = makeChip();
    EXPECT_EQ(chip->zone(), QStringLiteral("Asia/Tehran"));
    EXPECT_EQ(chip->timeText(), QStringLiteral("۲۳:۵۹"));
    EXPECT_EQ(chip->dateText(), QStringLiteral("دو شنبه ۳۰ آذر ۱۴۰۵"));
    EXPECT_EQ(m_timers.nextDue(), clockInstant("2026-12-21T20:30:00.020Z"));
    // 29 ms lead to 20:30:00.019Z: the minute has turned, but the tick is still 1 ms away and the
    // old text stays.
    m_timers.advance(std::chrono::milliseconds(29));
    EXPECT_EQ(chip->timeText(), QStringLiteral("۲۳:۵۹"));
    m_timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(chip->timeText(), QStringLiteral("۰۰:۰۰"));
    EXPECT_EQ(chip->dateText(), QStringLiteral("سه شنبه ۱ دی ۱۴۰۵"));
    // One timer, replaced at each tick.
    EXPECT_EQ(m_timers.activeCount(), 1U);
    EXPECT_EQ(m_timers.nextDue(), clockInstant("2026-12-21T20:31:00.020Z"));
    // Destroying the chip must also cancel its timer, or the tick would call into a deleted
    // widget.
    chip.reset();
    EXPECT_EQ(m_timers.activeCount(), 0U);
}

TEST_F(ClinicClockChipTest, ResumeShowsTheTimeAtOnceAndReschedules)
{
    auto chip = makeChip();
    // The machine slept: the clock moved on, no timer fired.
    m_clock.set(clockInstant("2026-12-22T05:12:40Z"));
    // The pending tick of 20:30:00.020Z is replaced, not joined by a second one, which the active
    // count of 1 shows.
    chip->resync();
    EXPECT_EQ(chip->timeText(), QStringLiteral("۰۸:۴۲"));
    EXPECT_EQ(m_timers.activeCount(), 1U);
    EXPECT_EQ(m_timers.nextDue(), clockInstant("2026-12-22T05:13:00.020Z"));
}

TEST_F(ClinicClockChipTest, ATickAfterAClockJumpReadsTheNewTime)
{
    auto chip = makeChip();
    // The system clock was set forward past the pending tick.
    m_clock.set(clockInstant("2026-12-22T05:12:40Z"));
    // The overdue tick fires now. It must show the clock's present time, 08:42, and not the
    // midnight it was planned for.
    m_timers.runDue();
    EXPECT_EQ(chip->timeText(), QStringLiteral("۰۸:۴۲"));
    EXPECT_EQ(m_timers.nextDue(), clockInstant("2026-12-22T05:13:00.020Z"));
}

TEST_F(ClinicClockChipTest, PopoverShowsTodayAndOpensTheFrontDeskOnADay)
{
    auto chip = makeChip();
    chip->show();
    chip->togglePopover();
    ClockPopoverPanel *panel = chip->popover();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->monthLabel(), QStringLiteral("آذر ۱۴۰۵"));
    // Seconds are cut off, not rounded: 59.990 shows as 59.
    EXPECT_EQ(panel->timeText(), QStringLiteral("۲۳:۵۹:۵۹"));
    EXPECT_EQ(panel->clinicNameLabel()->text(), m_clinicName);
    ClockDayCell *today = panel->cellOf(QDate(2026, 12, 21));
    ASSERT_NE(today, nullptr);
    EXPECT_TRUE(today->isToday());
    // The popover ticks every second; the day turns under it.
    m_timers.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(panel->timeText(), QStringLiteral("۰۰:۰۰:۰۰"));
    // The panel still shows Azar, so the new today is a cell of the following month at the end of
    // the grid.
    EXPECT_TRUE(panel->cellOf(QDate(2026, 12, 22))->isToday());

    panel->stepMonth(1);
    EXPECT_EQ(panel->monthLabel(), QStringLiteral("دی ۱۴۰۵"));
    // Looked up after the step, because the grid now shows Dey. The large number is the Jalali day
    // and the small one the Gregorian.
    ClockDayCell *firstOfDey = panel->cellOf(QDate(2026, 12, 22));
    ASSERT_NE(firstOfDey, nullptr);
    EXPECT_EQ(firstOfDey->mainText(), QStringLiteral("۱"));
    EXPECT_EQ(firstOfDey->secondText(), QStringLiteral("22"));
    firstOfDey->click();
    EXPECT_EQ(m_went, QStringList{QStringLiteral("/front-desk?date=2026-12-22")});
    // Lets queued events of the close run before the popover is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(chip->popover(), nullptr);
}

TEST_F(ClinicClockChipTest, GregorianGridInThePopoverLeavesTheSettingsAlone)
{
    auto chip = makeChip();
    chip->show();
    chip->togglePopover();
    ClockPopoverPanel *panel = chip->popover();
    auto *toggle = panel->findChild<CalendarSystemToggle *>();
    ASSERT_NE(toggle, nullptr);
    // The switch belongs to this popover alone. It swaps the two numbers of a cell, while the
    // stored setting stays Jalali.
    toggle->segment(ScheduleCalendarSystem::gregorian)->click();
    EXPECT_EQ(panel->system(), ScheduleCalendarSystem::gregorian);
    EXPECT_EQ(panel->monthLabel(), QStringLiteral("Dec 2026"));
    ClockDayCell *cell = panel->cellOf(QDate(2026, 12, 22));
    EXPECT_EQ(cell->mainText(), QStringLiteral("22"));
    EXPECT_EQ(cell->secondText(), QStringLiteral("۱"));
    EXPECT_EQ(container.read(deskSettingsProvider).calendarSystem, ScheduleCalendarSystem::jalali);
    // Reopening starts again from the settings' calendar.
    chip->closePopover();
    QCoreApplication::processEvents();
    chip->togglePopover();
    EXPECT_EQ(chip->popover()->system(), ScheduleCalendarSystem::jalali);
}

TEST_F(ClinicClockChipTest, WithoutAnActiveConnectionTheHeaderHasNoClinicName)
{
    // Cleared before makeChip, since the provider copies the name when it is built.
    m_clinicName.clear();
    auto chip = makeChip();
    chip->show();
    chip->togglePopover();
    // Asks whether the label itself is hidden within the popover, whatever the state of the
    // windows around it.
    EXPECT_FALSE(chip->popover()->clinicNameLabel()->isVisibleTo(chip->popover()));
    EXPECT_EQ(chip->popover()->timeText(), QStringLiteral("۲۳:۵۹:۵۹"));
}

TEST_F(ClinicClockChipTest, DayColours)
{
    auto chip = makeChip();
    chip->show();
    chip->togglePopover();
    ClockPopoverPanel *panel = chip->popover();
    // The grid shows Azar, 22 November to 21 December, filled up to whole weeks from Saturday to
    // Friday. That adds Saturday 21 November in front and the days to Friday 25 December behind,
    // so a Friday outside the month gets its own faded colour.
    const struct
    {
        const char *name;
        QDate date;
        QRgb colour;
    } cases[] = {
        {"friday_in_month", QDate(2026, 12, 18), DeskPalette::kDangerStrong},
        {"friday_outside", QDate(2026, 12, 25), DeskPalette::kFridayFaded},
        {"other_outside", QDate(2026, 11, 21), DeskPalette::kDisabledText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClockDayCell *cell = panel->cellOf(c.date);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->mainColor().rgba(), c.colour);
    }
}

}  // namespace
}  // namespace navira
