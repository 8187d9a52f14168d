/*
 * Drives a real BookingTimeEngine widget with mouse and key events and checks what it tells its
 * host through the report callback. The fixture replaces the clock, timers, slots, windows, scope
 * and zone in a provider container, so a test first calls overrideSources and then open, which
 * builds the engine on that container. From there the clicks, the timers or a new set of inputs
 * change the engine's state, and the callback appends to reports, which the tests compare with the
 * chips shown. The last test needs no engine: it lays out a chip row alone and measures its
 * height.
 */
#include "features/schedule/presentation/booking_time_engine.h"

#include "core/time/clinic_time_providers.h"
#include "core/time/server_time.h"
#include "core/time/time_errors.h"
#include "core/time/zoned_wall_clock.h"
#include "features/schedule/booking_time_texts.h"
#include "features/schedule/presentation/booking_time_picker_panels.h"
#include "support/manual_gate.h"
#include "support/screen/desk_screen_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace navira {
namespace {

using namespace std::chrono_literals;

// The slots are fixed by the test: loaded at once, or loading until the gate opens.
class FixedSlotsNotifier : public state::AsyncNotifier<CachedSlotsPtr>
{
public:
    // The gate is held by reference, so it has to outlive this notifier and a load still waiting
    // on it. The fixture keeps it as a member for that reason.
    FixedSlotsNotifier(testing::ManualGate<CachedSlotsPtr> &gate,
                       std::optional<CachedSlotsPtr> value)
        : AsyncNotifier([&gate]() -> QCoro::Task<CachedSlotsPtr> { co_return co_await gate; })
    {
        // An empty optional means "still loading" and leaves the state to the loader above. It is
        // not the same as a loaded list without slots.
        if (value)
            setData(*value);
    }
};

// Windows that are there from construction on. The loader passed to the base returns an empty list
// and serves just to satisfy its constructor.
class FixedWindowsNotifier : public state::AsyncNotifier<std::vector<AvailabilityWindow>>
{
public:
    explicit FixedWindowsNotifier(std::vector<AvailabilityWindow> windows)
        : AsyncNotifier([]() -> QCoro::Task<std::vector<AvailabilityWindow>> { co_return {}; })
    {
        setData(std::move(windows));
    }
};

class FixedScopeNotifier : public state::AsyncNotifier<std::optional<AvailabilityScope>>
{
public:
    // A nullopt scope still counts as loaded data: the engine sees that there is no scope, rather
    // than a scope on its way.
    explicit FixedScopeNotifier(std::optional<AvailabilityScope> scope)
        : AsyncNotifier([]() -> QCoro::Task<std::optional<AvailabilityScope>> { co_return {}; })
    {
        setData(std::move(scope));
    }
};

class FixedZoneNotifier : public ClinicTimezoneNotifier
{
public:
    explicit FixedZoneNotifier(const QString &zone) : ClinicTimezoneNotifier(nullptr)
    {
        // The zone goes straight into the state, so a test picks it freely, as the Berlin one
        // does.
        setState(zone);
    }
};

const QString kEngineTherapist = QStringLiteral("ther-1");
const QString kEngineType = QStringLiteral("IN_PERSON");
const QString kEngineZone = QStringLiteral("Asia/Tehran");
// The fixture's clock stands at 2026-12-22 06:42:17Z, 10:12 in Tehran (+03:30 all year).
const QDate kEngineToday(2026, 12, 22);

// Turns a Tehran wall time into an instant: 10:30 on 22 December 2026 is 07:00Z. The result is
// dereferenced unchecked, so the time passed in must exist in that zone.
Instant engineTehran(QDate day, int hour, int minute)
{
    return *composeZonedInstant(
        bookingDayText(day), bookingClockText(QTime(hour, minute)), kEngineZone);
}

// Slots last 45 minutes and carry version v7. The length differs on purpose from the default 60 of
// inputsAt, so a test can tell whether a reported length came from the slot or from the inputs.
BookableSlot engineSlotAt(const char *id,
                          QDate day,
                          int hour,
                          int minute,
                          SlotStatus status,
                          const QString &therapist = kEngineTherapist)
{
    return {QString::fromLatin1(id),
            therapist,
            engineTehran(day, hour, minute),
            45,
            status,
            kEngineType,
            QStringLiteral("v7")};
}

// 10:30 free, 11:15 booked, 12:00 held, 12:45 blocked, 13:30 unknown, 14:15 free; the next day
// two free ones; another therapist one free at 10:30.
std::vector<BookableSlot> engineDaySlots()
{
    // Today's slots follow each other without a gap: 10:30 plus 45 minutes is 11:15, and so on to
    // 14:15. The ther-2 slot shares its start with s-1030, so a missing filter by therapist would
    // show up as an extra chip.
    return {
        engineSlotAt("s-1030", kEngineToday, 10, 30, SlotStatus::free),
        engineSlotAt("s-1115", kEngineToday, 11, 15, SlotStatus::booked),
        engineSlotAt("s-1200", kEngineToday, 12, 0, SlotStatus::held),
        engineSlotAt("s-1245", kEngineToday, 12, 45, SlotStatus::blocked),
        engineSlotAt("s-1330", kEngineToday, 13, 30, SlotStatus::unknown),
        engineSlotAt("s-1415", kEngineToday, 14, 15, SlotStatus::free),
        engineSlotAt("s-t0900", kEngineToday.addDays(1), 9, 0, SlotStatus::free),
        engineSlotAt("s-t0945", kEngineToday.addDays(1), 9, 45, SlotStatus::free),
        engineSlotAt("s-o1030", kEngineToday, 10, 30, SlotStatus::free, QStringLiteral("ther-2"))};
}

CachedSlotsPtr engineCached(std::vector<BookableSlot> slotList, const QString &zone = kEngineZone)
{
    auto cached = std::make_shared<CachedSlots>();
    // The index is built before the list is moved into the cache. In the other order it would be
    // built from a moved-from vector.
    cached->index = SlotIndex(slotList, zone);
    cached->all = std::move(slotList);
    return cached;
}

// Owns what the engine depends on and offers helpers that act as a person would, by clicking the
// widgets. The engine itself is created by open, after the sources have been set.
class BookingTimeEngineTest : public ::testing::Test
{
public:
    ~BookingTimeEngineTest() override
    {
        // The engine goes before the container it listens to; a load still waiting ends.
        ui.closeWindow();
        // A test that opens the gate itself sets gateOpened first, so the gate is not opened a
        // second time here. The null list just lets the waiting coroutine finish.
        if (!gateOpened)
            slotsGate.open(CachedSlotsPtr());
    }

    testing::DeskScreenFixture ui;
    testing::ManualGate<CachedSlotsPtr> slotsGate;
    bool gateOpened = false;
    // Declared after ui and slotsGate and therefore destroyed before them. Its overrides point at
    // the fixture's clock, timers and gate without owning them.
    state::ProviderContainer container;

    // Call this before open, since the engine reads its providers from the container. Passing
    // nullopt for slotList leaves the slots loading until slotsGate opens; nullopt for scope means
    // loaded without a scope.
    void overrideSources(std::optional<CachedSlotsPtr> slotList,
                         const QString &zone = kEngineZone,
                         std::optional<AvailabilityScope> scope = std::nullopt)
    {
        // The deleter does nothing because the clock is a member of ui. An ordinary shared_ptr
        // would delete an object it does not own. The timers below are wrapped the same way.
        container.overrideWithValue(clockProvider,
                                    std::shared_ptr<const Clock>(&ui.clock, [](const Clock *) {}));
        container.overrideWithValue(timerSourceProvider,
                                    std::shared_ptr<TimerSource>(&ui.timers, [](TimerSource *) {}));
        // The factory runs later, when the provider is built, so it copies slotList. The gate is
        // reached through this and must be the fixture's own, or opening it would not release the
        // load.
        container.overrideWith(bookableSlotsProvider, [this, slotList](state::Ref &) {
            return std::unique_ptr<state::AsyncNotifier<CachedSlotsPtr>>(
                std::make_unique<FixedSlotsNotifier>(slotsGate, slotList));
        });
        container.overrideWith(availabilityWindowsProvider, [](state::Ref &) {
            return std::unique_ptr<state::AsyncNotifier<std::vector<AvailabilityWindow>>>(
                std::make_unique<FixedWindowsNotifier>(std::vector<AvailabilityWindow>{}));
        });
        container.overrideWith(availabilityScopeProvider, [scope](state::Ref &) {
            return std::unique_ptr<state::AsyncNotifier<std::optional<AvailabilityScope>>>(
                std::make_unique<FixedScopeNotifier>(scope));
        });
        container.overrideWith(clinicTimezoneProvider, [zone](state::Ref &) {
            return std::unique_ptr<ClinicTimezoneNotifier>(
                std::make_unique<FixedZoneNotifier>(zone));
        });
    }

    // Builds the engine, shows it and runs the steps due at once, so an automatic pick from loaded
    // slots has already been reported when this returns.
    BookingTimeEngine *open(BookingTimeEngineInputs inputs)
    {
        // Reports are appended rather than overwritten, so a test can compare the count before and
        // after an action and catch a report too many as well as a missing one.
        auto *engine
            = new BookingTimeEngine(container, std::move(inputs), [this](const auto &report) {
                  reports.push_back(report);
              });
        ui.show(engine, {680, 900});
        ui.timers.runDue();  // the steps that run right after the first frame
        return engine;
    }

    // By default these ask for today and a length of 60. Without an initial time the engine has
    // nothing to pick by itself.
    static BookingTimeEngineInputs inputsAt(std::optional<QTime> initialTime,
                                            QDate day = kEngineToday,
                                            std::optional<int> defaultMinutes = 60)
    {
        return {kEngineTherapist, kEngineType, day, initialTime, defaultMinutes};
    }

    // Gives the chip's place in views(), or -1 when the slot is not shown; tests use -1 to prove
    // that a chip has gone. The same index addresses the panel's chips, so both lists must keep
    // the same order.
    static int chipIndex(BookingTimeEngine *engine, const char *slotId)
    {
        const auto &views = engine->views();
        for (std::size_t i = 0; i < views.size(); ++i)
            if (views[i].slotId == QString::fromLatin1(slotId))
                return int(i);
        return -1;
    }
    void clickChip(BookingTimeEngine *engine, const char *slotId)
    {
        BookingSlotChips *chips = engine->slotPanel()->chips();
        // Looked up at each click, because the index shifts when an earlier chip is dropped. A
        // missing chip ends the helper before -1 can reach chipRect.
        const int index = chipIndex(engine, slotId);
        ASSERT_GE(index, 0) << slotId;
        QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRect(index).center());
        ui.timers.runDue();
    }
    // Finds the cell by date, not by position, so it does not depend on how the month is laid out.
    // The day must be in the month on screen; otherwise the helper fails the test.
    void clickDay(BookingTimeEngine *engine, QDate date)
    {
        BookingDayGrid *grid = engine->calendar()->grid();
        for (int i = 0; i < int(grid->cells().size()); ++i)
            if (grid->cells()[std::size_t(i)].cell.date == date) {
                QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(i).center());
                ui.timers.runDue();
                // Leaves on the first match; falling out of the loop is what counts as failure.
                return;
            }
        FAIL() << "no cell for the day";
    }
    void clickMode(BookingTimeEngine *engine, BookingTimeMode mode)
    {
        QTest::mouseClick(engine->modeToggle()->button(mode), Qt::LeftButton);
        // Runs the work that the click may have put off to a timer due now, so the checks that
        // follow see the finished state.
        ui.timers.runDue();
    }

    // An empty vector means the engine has said nothing yet. An entry holding nullopt means it
    // told the host that there is no valid selection. The tests keep these two apart.
    std::vector<std::optional<BookingTimeSelection>> reports;
};

// The initial 10:30 equals the start of s-1030, so the engine picks that slot while opening, with
// no click. Exactly one report carries the slot's id, version and length.
TEST_F(BookingTimeEngineTest, APreselectedTimeOnAFreeChipPicksThatSlot)
{
    overrideSources(engineCached(engineDaySlots()));
    BookingTimeEngine *engine = open(inputsAt(QTime(10, 30)));

    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports.back().has_value());
    const BookingTimeSelection &selection = *reports.back();
    EXPECT_EQ(selection.mode, BookingTimeMode::slot);
    EXPECT_EQ(selection.slotId, QStringLiteral("s-1030"));
    EXPECT_EQ(selection.slotVersion, QStringLiteral("v7"));
    EXPECT_EQ(selection.minutes, 45);  // the slot's length, not the default 60
    EXPECT_EQ(selection.time, QTime(10, 30));
    EXPECT_EQ(selection.startAt(), engineTehran(kEngineToday, 10, 30));
    EXPECT_FALSE(selection.isClientGeneratedSlot());
    EXPECT_TRUE(engine->isSelected(engine->views()[std::size_t(chipIndex(engine, "s-1030"))]));
    // Index 0 is s-1030, since 10:30 is the first start after the fixture's 10:12. This checks
    // what the panel shows, while the line above asks the engine.
    EXPECT_TRUE(engine->slotPanel()->chips()->chips()[0].selected);
}

TEST_F(BookingTimeEngineTest, APreselectedTimeWithoutAChipGoesToFreeModeWithTheDefaultLength)
{
    // 10:40 falls inside the 10:30 to 11:15 slot but is not the start of one. The match goes by
    // start time, so the engine turns to free mode and keeps 10:40 with the default 60 minutes.
    overrideSources(engineCached(engineDaySlots()));
    BookingTimeEngine *engine = open(inputsAt(QTime(10, 40)));

    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports.back().has_value());
    EXPECT_EQ(reports.back()->mode, BookingTimeMode::free);
    EXPECT_EQ(reports.back()->time, QTime(10, 40));
    EXPECT_EQ(reports.back()->minutes, 60);
    EXPECT_FALSE(reports.back()->slotId.has_value());
    EXPECT_FALSE(reports.back()->slotStart.has_value());
    EXPECT_EQ(reports.back()->startAt(), engineTehran(kEngineToday, 10, 40));
    EXPECT_TRUE(engine->freeModeWarning()->isVisible());
    EXPECT_TRUE(engine->freeTimeFields()->isVisible());
}

TEST_F(BookingTimeEngineTest, WithoutAPreselectedTimeNothingIsReportedUntilAChipIsTapped)
{
    overrideSources(engineCached(engineDaySlots()));
    BookingTimeEngine *engine = open(inputsAt(std::nullopt));
    // A second on the timers gives a delayed automatic pick the chance to show itself, so the
    // empty list below is not just a check made too early.
    ui.advanceMs(1000);

    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(engine->mode(), BookingTimeMode::slot);
    EXPECT_FALSE(engine->lastReport().has_value());

    clickChip(engine, "s-1415");
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports.back().has_value());
    EXPECT_EQ(reports.back()->slotId, QStringLiteral("s-1415"));
    EXPECT_EQ(reports.back()->time, QTime(14, 15));
}

// Lists still loading when the engine opens: the preselected time waits for them instead of
// falling to free mode beside a free slot that starts then.
TEST_F(BookingTimeEngineTest, TheAutoPickWaitsForTheSlotsToLoad)
{
    // No list yet, so the slots stay in the loading state while the engine opens.
    overrideSources(std::nullopt);
    BookingTimeEngine *engine = open(inputsAt(QTime(10, 30)));
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(engine->mode(), BookingTimeMode::slot);

    gateOpened = true;
    slotsGate.open(engineCached(engineDaySlots()));
    // The waiting load has to resume first; then the timers due now run. After both, the 10:30
    // that was held back has found its slot.
    ui.settle();
    ui.timers.runDue();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports.back().has_value());
    EXPECT_EQ(reports.back()->slotId, QStringLiteral("s-1030"));
}

TEST_F(BookingTimeEngineTest, APickedSlotThatStartsIsDroppedAndTheHostHearsNone)
{
    overrideSources(engineCached(engineDaySlots()));
    BookingTimeEngine *engine = open(inputsAt(QTime(10, 30)));
    ASSERT_TRUE(reports.back().has_value());
    const std::size_t before = reports.size();

    // One second before 10:30 nothing changes; at 10:30 the chip goes and the pick with it.
    ui.timers.advance(engineTehran(kEngineToday, 10, 30) - ui.clock.now() - 1s);
    // At 10:29:59 the chip and the pick are both still there.
    EXPECT_EQ(reports.size(), before);
    EXPECT_GE(chipIndex(engine, "s-1030"), 0);
    // The boundary belongs to the past: at exactly 10:30:00 the slot counts as begun and can no
    // longer be booked.
    ui.timers.advance(1s);
    ui.timers.runDue();

    EXPECT_EQ(chipIndex(engine, "s-1030"), -1);
    // One more report and no further ones: dropping the chip and dropping the pick reach the host
    // as a single nullopt.
    ASSERT_EQ(reports.size(), before + 1);
    EXPECT_FALSE(reports.back().has_value());
    EXPECT_FALSE(engine->lastReport().has_value());
    // The next timer stands at the next chip's start.
    EXPECT_EQ(ui.timers.nextDue(), engineTehran(kEngineToday, 11, 15));
}

TEST_F(BookingTimeEngineTest, TheEarliestChipStartingDropsItButKeepsALaterPick)
{
    overrideSources(engineCached(engineDaySlots()));
    BookingTimeEngine *engine = open(inputsAt(std::nullopt));
    clickChip(engine, "s-1415");
    const std::size_t before = reports.size();

    // From 10:12:17 to 10:30:00, that is 17 minutes 43 seconds. The 10:30 chip goes, but the pick
    // stands at 14:15, so the host hears nothing.
    ui.timers.advance(engineTehran(kEngineToday, 10, 30) - ui.clock.now());
    EXPECT_EQ(chipIndex(engine, "s-1030"), -1);
    EXPECT_EQ(reports.size(), before);
    EXPECT_EQ(engine->lastReport()->slotId, QStringLiteral("s-1415"));
}

TEST_F(BookingTimeEngineTest, AClockOffsetChangeRecomputesTheChipsAtOnce)
{
    overrideSources(engineCached(engineDaySlots()));
    BookingTimeEngine *engine = open(inputsAt(std::nullopt));
    ASSERT_GE(chipIndex(engine, "s-1030"), 0);

    // The server is 20 minutes ahead: 10:32 by its clock, so 10:30 has passed.
    container.read(serverTimeProvider)->configureServerClock(20min);
    // No timer is run in between, so the change of offset itself must trigger the recompute. The
    // clock reads 10:12:17 and the server 10:32:17.
    EXPECT_EQ(chipIndex(engine, "s-1030"), -1);
    EXPECT_EQ(engine->views().front().slotId, QStringLiteral("s-1115"));
    // The timers run on the local clock. The server reaches 11:15 when that clock shows 10:55, so
    // the offset has to be subtracted from the due time.
    EXPECT_EQ(ui.timers.nextDue(), engineTehran(kEngineToday, 11, 15) - 20min);
}

// While the application slept its timers were held back: on the way back the chips are
// recomputed against the clock and a picked slot that began meanwhile is dropped.
TEST_F(BookingTimeEngineTest, ComingBackToTheForegroundRecomputesTheChips)
{
    overrideSources(engineCached(engineDaySlots()));
    BookingTimeEngine *engine = open(inputsAt(QTime(10, 30)));
    ASSERT_EQ(reports.back()->slotId, QStringLiteral("s-1030"));

    ui.clock.advance(30min);  // 10:42, no timer fired
    // The outdated chip is still shown although its start has passed. This proves that the
    // recompute below comes from the change of application state and not from the clock moving.
    EXPECT_GE(chipIndex(engine, "s-1030"), 0);
    // Emitted by hand to stand in for the window system, which would send this signal when the
    // application becomes active.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ui.timers.runDue();

    EXPECT_EQ(chipIndex(engine, "s-1030"), -1);
    EXPECT_FALSE(reports.back().has_value());
}

// The start time typed in the time picker takes the digits of every set.
TEST_F(BookingTimeEngineTest, TheTimePickerTakesPersianAndArabicIndicDigits)
{
    overrideSources(engineCached(engineDaySlots()));
    // 10:40 matches no chip and so opens free mode, where the start button lives.
    BookingTimeEngine *engine = open(inputsAt(QTime(10, 40)));
    ASSERT_EQ(engine->mode(), BookingTimeMode::free);

    // The same steps run with Persian, Arabic-Indic and ASCII digits. The times differ, so a round
    // that was ignored cannot pass on the result of the one before.
    for (const char *typed : {"۱۴:۳۰", "١٥:٤٥", "16:05"}) {
        QTest::mouseClick(engine->freeTimeFields()->startButton(), Qt::LeftButton);
        auto *field = engine->findChild<QLineEdit *>(QStringLiteral("bookingStartTimeField"));
        ASSERT_NE(field, nullptr);
        // With everything selected the first key replaces what the field holds instead of adding
        // to it.
        field->selectAll();
        for (const QChar c : QString::fromUtf8(typed)) {
            // The event carries the character as text with key code 0, so the field has to work
            // from the text, as these digits have no Qt key of their own.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
        QTest::keyClick(field, Qt::Key_Return);
        ui.settle();
    }
    ASSERT_TRUE(reports.back().has_value());
    EXPECT_EQ(reports.back()->time, QTime(16, 5));
    // The last three reports must be the three entries in order. A report for a half-typed time in
    // the second or third round would push the others out of place.
    const std::vector<QTime> times
        = {reports[reports.size() - 3]->time, reports[reports.size() - 2]->time};
    EXPECT_EQ(times, (std::vector<QTime>{QTime(14, 30), QTime(15, 45)}));
}

// The tap rules per status and mode: whether the chip can be tapped and what a tap reports.
TEST_F(BookingTimeEngineTest, TapRulesPerStatusAndMode)
{
    // The field pickable is compared with the chip before the click, and reports says whether the
    // click adds a report. The two are checked apart, so a chip that looks disabled but still
    // reacts is caught.
    struct Case
    {
        BookingTimeMode mode;
        const char *slotId;
        bool pickable;
        bool reports;
    };
    const Case cases[] = {
        {BookingTimeMode::slot, "s-1415", true, true},    // free: picked
        {BookingTimeMode::slot, "s-1115", false, false},  // booked
        {BookingTimeMode::slot, "s-1200", false, false},  // held
        {BookingTimeMode::slot, "s-1245", false, false},  // blocked
        {BookingTimeMode::slot, "s-1330", false, false},  // unknown
        {BookingTimeMode::free, "s-1415", true, true},    // free: copies its time
        {BookingTimeMode::free, "s-1115", true, true},    // booked: copies its time
        {BookingTimeMode::free, "s-1200", false, false},  // held
        {BookingTimeMode::free, "s-1245", false, false},  // blocked
        {BookingTimeMode::free, "s-1330", false, false},  // unknown
    };
    overrideSources(engineCached(engineDaySlots()));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.slotId) + (c.mode == BookingTimeMode::free ? " free" : " slot"));
        // Every case starts with an empty list and a new engine, so a pick or a mode from the case
        // before cannot leak in.
        reports.clear();
        BookingTimeEngine *engine = open(inputsAt(std::nullopt));
        if (c.mode == BookingTimeMode::free)
            clickMode(engine, BookingTimeMode::free);
        // Counted after the mode switch, because that click may report too and must not be taken
        // for the chip's report.
        const std::size_t before = reports.size();
        const int index = chipIndex(engine, c.slotId);
        ASSERT_GE(index, 0);
        EXPECT_EQ(engine->slotPanel()->chips()->chips()[std::size_t(index)].pickable, c.pickable);
        clickChip(engine, c.slotId);
        EXPECT_EQ(reports.size(), before + (c.reports ? 1 : 0));
        if (!c.reports)
            continue;
        ASSERT_TRUE(reports.back().has_value());
        // Two answers are enough: the rows that expect a report use s-1415 or s-1115.
        const QTime start
            = engine->views()[std::size_t(index)].startAt == engineTehran(kEngineToday, 14, 15)
                  ? QTime(14, 15)
                  : QTime(11, 15);
        EXPECT_EQ(reports.back()->time, start);
        EXPECT_EQ(reports.back()->mode, c.mode);
        if (c.mode == BookingTimeMode::free) {
            // Only the time is copied: no slot, the length stays, nothing shows as selected.
            EXPECT_FALSE(reports.back()->slotId.has_value());
            // The default from inputsAt. A 45 here would mean that the slot's length had been
            // copied along with its time.
            EXPECT_EQ(reports.back()->minutes, 60);
            EXPECT_FALSE(engine->slotPanel()->chips()->chips()[std::size_t(index)].selected);
        } else {
            EXPECT_EQ(reports.back()->slotId, QString::fromLatin1(c.slotId));
        }
    }
}

TEST_F(BookingTimeEngineTest, ChoosingAnotherDayClearsThePickAndKeepsTheLength)
{
    overrideSources(engineCached(engineDaySlots()));
    BookingTimeEngine *engine = open(inputsAt(QTime(10, 30)));
    // The picked slot has replaced the default 60 with its own 45. That value is what must survive
    // the change of day.
    ASSERT_EQ(reports.back()->minutes, 45);

    clickDay(engine, kEngineToday.addDays(1));
    EXPECT_EQ(engine->selectedDay(), kEngineToday.addDays(1));
    EXPECT_FALSE(reports.back().has_value());
    EXPECT_EQ(engine->duration(), 45);
    // Tomorrow's 9:00 and 9:45.
    EXPECT_EQ(engine->views().size(), 2u);
    // The selection must not pass to whichever chip now stands in the first place, where s-1030
    // stood before.
    EXPECT_FALSE(engine->slotPanel()->chips()->chips()[0].selected);
}

TEST_F(BookingTimeEngineTest, AnotherTherapistClearsThePickAndAppliesTheirDefaultLength)
{
    overrideSources(engineCached(engineDaySlots()));
    BookingTimeEngine *engine = open(inputsAt(QTime(10, 30)));
    ASSERT_TRUE(reports.back().has_value());

    // The new therapist has a free slot at the same 10:30, and the initial time still says 10:30.
    // Even so nothing may be picked for them by itself; the old pick is cleared and the length
    // becomes 75.
    engine->setInputs({QStringLiteral("ther-2"), kEngineType, kEngineToday, QTime(10, 30), 75});
    EXPECT_FALSE(reports.back().has_value());
    EXPECT_EQ(engine->duration(), 75);
    ASSERT_EQ(engine->views().size(), 1u);
    EXPECT_EQ(engine->views()[0].slotId, QStringLiteral("s-o1030"));
    EXPECT_FALSE(engine->isSelected(engine->views()[0]));

    // A new default of the same therapist applies only while nothing is picked.
    clickChip(engine, "s-o1030");
    const std::size_t before = reports.size();
    engine->setInputs({QStringLiteral("ther-2"), kEngineType, kEngineToday, QTime(10, 30), 90});
    // The picked slot's 45 outranks the new default of 90, and since nothing changed for the host
    // there is no report.
    EXPECT_EQ(engine->duration(), 45);
    EXPECT_EQ(reports.size(), before);
}

// A server slot picked, then free mode and back: the pick is gone, so the host cannot book the
// slot's start as a made-up time.
TEST_F(BookingTimeEngineTest, AModeChangeDropsThePick)
{
    overrideSources(engineCached(engineDaySlots()));
    BookingTimeEngine *engine = open(inputsAt(QTime(10, 30)));
    ASSERT_EQ(reports.back()->slotId, QStringLiteral("s-1030"));

    clickMode(engine, BookingTimeMode::free);
    ASSERT_TRUE(reports.back().has_value());
    EXPECT_EQ(reports.back()->mode, BookingTimeMode::free);
    // Free mode takes over the slot's time but not its id, so the selection is now a time chosen
    // by hand.
    EXPECT_EQ(reports.back()->time, QTime(10, 30));
    EXPECT_FALSE(reports.back()->slotId.has_value());

    clickMode(engine, BookingTimeMode::slot);
    EXPECT_FALSE(reports.back().has_value());
    for (const BookingChip &chip : engine->slotPanel()->chips()->chips())
        EXPECT_FALSE(chip.selected);

    // Tapping the mode already in force changes nothing but reports again.
    clickChip(engine, "s-1415");
    clickMode(engine, BookingTimeMode::slot);
    ASSERT_TRUE(reports.back().has_value());
    EXPECT_EQ(reports.back()->slotId, QStringLiteral("s-1415"));
}

// Berlin moves from 02:00 to 03:00 on 28 March 2027: 02:30 does not exist there.
TEST_F(BookingTimeEngineTest, AStartInADaylightSavingGapGivesNoSelection)
{
    const QString berlin = QStringLiteral("Europe/Berlin");
    const QDate gapDay(2027, 3, 28);
    // The slot list is empty, so 02:30 can match no chip and the engine goes to free mode. The
    // index and the provider get the same zone.
    overrideSources(engineCached({}, berlin), berlin);
    BookingTimeEngine *engine = open(inputsAt(QTime(2, 30), gapDay));

    EXPECT_EQ(engine->mode(), BookingTimeMode::free);
    // The host must have been told; a nullopt report is expected here, not silence.
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.back().has_value());

    // 03:30 is the first half hour after the jump. Berlin is then two hours ahead of UTC, which
    // makes it 01:30Z.
    engine->chooseTime(QTime(3, 30));
    ASSERT_TRUE(reports.back().has_value());
    EXPECT_EQ(reports.back()->startAt(),
              *Instant::parseIso(QStringLiteral("2027-03-28T01:30:00Z")));

    BookingTimeSelection inGap = *reports.back();
    // Changing the time of a copy is enough, because startAt works the instant out from the fields
    // when it is called.
    inGap.time = QTime(2, 30);
    try {
        (void)inGap.startAt();
        FAIL() << "a start inside the gap must not read";
    } catch (const TimeFormatException &e) {
        EXPECT_EQ(e.message(), booking_time_texts::kWallTimeMissing);
    }
}

TEST_F(BookingTimeEngineTest, TheStaleBannerShowsOnlyForALoadedScopeThatAged)
{
    // The scope is dated 20 minutes before the fixture's now, 09:52 in Tehran, which together with
    // the 15 beside it makes it count as aged.
    const Instant asOf = ui.clock.now() - 20min;
    overrideSources(engineCached(engineDaySlots()), kEngineZone, AvailabilityScope{asOf, 15});
    BookingTimeEngine *engine = open(inputsAt(std::nullopt));
    EXPECT_TRUE(engine->isStale());
    EXPECT_TRUE(engine->staleBanner()->isVisible());
}

TEST_F(BookingTimeEngineTest, NoScopeShowsNoStaleBanner)
{
    overrideSources(engineCached(engineDaySlots()));
    BookingTimeEngine *engine = open(inputsAt(std::nullopt));
    EXPECT_FALSE(engine->isStale());
    EXPECT_FALSE(engine->staleBanner()->isVisible());
}

TEST_F(BookingTimeEngineTest, TheMonthStepsAndTodayReturns)
{
    overrideSources(engineCached(engineDaySlots()));
    // Opens on tomorrow so that the Today button has a day to change. Both days lie in the same
    // month, so the title must come back unchanged.
    BookingTimeEngine *engine = open(inputsAt(std::nullopt, kEngineToday.addDays(1)));
    const QString title = engine->calendar()->monthTitle();
    QTest::mouseClick(engine->calendar()->nextButton(), Qt::LeftButton);
    EXPECT_NE(engine->calendar()->monthTitle(), title);
    EXPECT_TRUE(reports.empty());  // a month step reports nothing

    QTest::mouseClick(engine->calendar()->todayButton(), Qt::LeftButton);
    EXPECT_EQ(engine->calendar()->monthTitle(), title);
    EXPECT_EQ(engine->selectedDay(), kEngineToday);
    // Going back to today chooses a day, and that is reported, unlike the month step.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports.back().has_value());  // slot mode, nothing picked
}

// The chips' height follows the width they wrap in: a row made wider gives the layouts their
// shorter height at once, or a panel laid out narrow first keeps a scroll bar it does not need.
TEST(BookingSlotChipsTest, AWiderRowGivesTheLayoutsTheShorterHeight)
{
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    // Without margins the chips get the full width of the host, so the 900 used below is also
    // their own width.
    column->setContentsMargins(0, 0, 0, 0);
    auto *chips = new BookingSlotChips(&host);
    column->addWidget(chips);
    std::vector<BookingChip> shown;
    for (int i = 0; i < 8; ++i)
        shown.push_back({DaySlotView{}, QStringLiteral("۰۹:۴%1").arg(i), {}, false, true});
    chips->setChips(shown);
    // At 140 pixels the eight chips wrap into several rows, which gives the larger height to
    // compare with.
    host.resize(140, 600);
    host.show();
    QApplication::processEvents();
    const int narrow = host.minimumSizeHint().height();

    host.resize(900, 600);
    // The layout takes up the new height through posted events, so they have to run before the
    // size hint is read again.
    QApplication::processEvents();
    EXPECT_EQ(chips->width(), 900);
    EXPECT_LT(host.minimumSizeHint().height(), narrow);
    EXPECT_EQ(host.minimumSizeHint().height(), chips->heightForWidth(900));
}

}  // namespace
}  // namespace navira
