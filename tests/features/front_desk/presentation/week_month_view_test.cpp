// The week and month views over a real mirror in an offscreen right-to-left window, driven by
// clicks and keys: the week's sections, overlap marks, holidays and summaries, a row opening its
// appointment (pointer, keyboard, right click), a committed change reaching the open week; the
// month's counts, figures, status filter, month stepping that leaves the workspace's day alone,
// and a click on a day (also one of the next month) landing on that day in the day view.

#include "core/l10n/persian_numerals.h"
#include "core/permissions/permission_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "features/front_desk/front_desk_db_fixture.h"
#include "features/front_desk/front_desk_feature.h"
#include "features/front_desk/front_desk_texts.h"
#include "features/front_desk/presentation/front_desk_screen.h"
#include "features/front_desk/presentation/workspace/front_desk_month_view.h"
#include "features/front_desk/presentation/workspace/front_desk_week_view.h"
#include "support/screen/desk_screen_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace navira {
namespace {

using namespace navira::testing;
namespace texts = front_desk_texts;

// The fixture's clock: Sunday 1 March 2026, 12:00 in Tehran (10 Esfand 1404).
const QDate kViewToday(2026, 3, 1);
// A Saturday, the first day of the week that holds 1 March. Index 0 of the week's sections is this
// day, so index 1 is today, Sunday.
const QDate kViewWeekStart(2026, 2, 28);

// A wall time of a date in Tehran (+03:30) as UTC text.
QString viewAt(QDate day, int hour, int minute)
{
    // Midnight is built as if the date were UTC, then the Tehran offset of 210 minutes is taken
    // off. For 10:00 that gives 600 - 210 = 390 minutes, so the text reads 06:30 UTC on the same
    // date. A time before 03:30 lands on the previous UTC date.
    const Instant midnight = *Instant::fromDateTime(QDateTime(day, QTime(0, 0), Qt::UTC));
    return (midnight + std::chrono::minutes(hour * 60 + minute - 210)).toIso();
}

// Puts the front desk's views over the fixture's database and clock by overriding providers in one
// container. The tests seed rows first, then create a view with that container, show it, bind it
// to a date and wait for its content to become ready before they look at it.
class WeekMonthViewTest : public FrontDeskDatabaseFixture
{
public:
    WeekMonthViewTest()
    {
        container.overrideWithValue(db::localDatabaseProvider, database);
        container.overrideWithValue(serverTimeProvider, time);
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
        // The folder's path is copied into the function, so the store keeps no reference to the
        // fixture itself.
        container.overrideWithValue(
            workspacePrefsStoreProvider,
            std::make_shared<const WorkspacePrefsStore>([path = folder.path()] { return path; }));
        // Grants every permission whatever key is asked for, so no control is missing for lack of
        // rights.
        container.overrideWith(deskMayProvider, [](state::Ref &, const QString &) { return true; });
        registerDeskFeature_features_front_desk(registry);
        // Stands in for the real opening of an appointment: it only notes the id, which lets a
        // test compare the whole list of opened records.
        registry.addRecordOpener({DeskRecordKind::appointment,
                                  [this](state::ProviderContainer &, QWidget *, const QString &id) {
                                      opened.push_back(id);
                                  }});
        // The empty owner makes this a non-owning pointer to the member registry. Nothing keeps
        // the registry alive through it, so the registry has to outlive the container.
        container.overrideWithValue(deskFeatureRegistryProvider,
                                    std::shared_ptr<const DeskFeatureRegistry>(
                                        std::shared_ptr<DeskFeatureRegistry>(), &registry));
        ui.installToastSink(container);
        connectTwoClinics();
    }
    // Runs before any member is destroyed, so the window closes while the container and the
    // registry its views were built with still exist.
    ~WeekMonthViewTest() override { ui.closeWindow(); }

    // Seeds one appointment at a Tehran wall time, lasting the given minutes. The status defaults
    // to CONFIRMED, the one that can turn overdue in the week test below.
    void appointment(const char *id,
                     const char *therapist,
                     QDate day,
                     int hour,
                     int minute,
                     int length,
                     const char *status = "CONFIRMED")
    {
        // The capture copies the pointers, not the characters, so the strings passed in must stay
        // alive until the write has run.
        write([=](sql::Connection &c) {
            AppointmentSeed seed;
            seed.id = QString::fromLatin1(id);
            seed.startIso = viewAt(day, hour, minute);
            seed.therapistId = QString::fromLatin1(therapist);
            // Any id other than t-1 gets the second name, so a third therapist would need a name
            // of its own here.
            seed.therapistName = QString::fromLatin1(therapist) == QLatin1String("t-1")
                                     ? QStringLiteral("دکتر رضایی")
                                     : QStringLiteral("دکتر صالحی");
            seed.minutes = length;
            seed.status = QString::fromLatin1(status);
            insertAppointment(c, seed);
        });
    }
    void holiday(const char *id, QDate date, const char *name, bool fullDay)
    {
        // The id is read as Latin-1 but the name as UTF-8, because the names passed in are
        // Persian.
        write([=](sql::Connection &c) {
            HolidayOccurrenceRowBuilder{}
                .id(QString::fromLatin1(id))
                // Stored as the server's bare dates are: the workstation's local midnight.
                .date(*Instant::fromDateTime(date.startOfDay()))
                .nameFa(QString::fromUtf8(name))
                .fullDay(fullDay)
                .insertInto(c);
        });
    }

    // Takes a point in the viewport's own coordinates, which is what itemViewportRect gives. Mouse
    // events of a scrolling list go to its viewport, whereas the tests send keys to the list
    // itself. Settling afterwards lets the effects of the click arrive before the caller checks
    // them.
    void click(QWidget *viewport, const QPoint &at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(viewport, button, Qt::NoModifier, at);
        ui.settle();
    }
    // Gives one flag per row in row order, so comparing the whole vector also catches a missing or
    // an extra row.
    std::vector<bool> overlapFlags(const WeekDaySection &section)
    {
        std::vector<bool> flags;
        for (const ScheduleListRowModel &row : section.rows)
            flags.push_back(row.overlaps);
        return flags;
    }
    std::vector<QString> rowIds(const WeekDaySection &section)
    {
        std::vector<QString> ids;
        for (const ScheduleListRowModel &row : section.rows)
            ids.push_back(row.id);
        return ids;
    }

    // The order of these members matters. They are destroyed from last to first, so the container
    // goes before the registry that its override points to.
    DeskScreenFixture ui;
    DeskFeatureRegistry registry;
    std::vector<QString> opened;
    state::ProviderContainer container;
};

TEST_F(WeekMonthViewTest, TheWeekListsItsDaysWithOverlapsHolidaysAndSummaries)
{
    // The times on Sunday are a 10:00-10:45, d 10:05-10:50, x 10:15-11:00, b 10:30-11:15 and c
    // 11:15-12:00. All are with t-1 except d, and x is cancelled, so a and b are the only pair
    // that should be marked.
    appointment("a", "t-1", kViewToday, 10, 0, 45);
    appointment("d", "t-2", kViewToday, 10, 5, 45);
    appointment("x", "t-1", kViewToday, 10, 15, 45, "CANCELLED_BY_PATIENT");
    appointment("b", "t-1", kViewToday, 10, 30, 45);
    appointment("c", "t-1", kViewToday, 11, 15, 45);  // touches b
    // Falls on Saturday 7 March, the first day past the seven shown. It must neither add a section
    // nor turn up under the week's own Saturday, whose summary stays a dash.
    appointment("next-week", "t-1", kViewWeekStart.addDays(7), 10, 0, 45);
    // Day 3 is Tuesday 3 March, closed for the whole day, and day 4 is Wednesday 4 March, closed
    // for part of it. Neither has an appointment, so both show a line of text under their header.
    holiday("h1", kViewWeekStart.addDays(3), "تعطیل رسمی", true);
    holiday("h2", kViewWeekStart.addDays(4), "نیم\u200Cروز", false);

    auto *view = new FrontDeskWeekView(container);
    ui.show(view, {1200, 800});
    view->bind(kViewWeekStart, {});
    // Waits for the two closures as well as for the load state, since the checks below need the
    // holidays and readiness alone does not say they are in.
    ui.waitUntil([&] {
        return view->content().load == FrontDeskWeekContent::Load::ready
               && view->content().closures.size() == 2;
    });
    ui.settle();
    WeekScheduleList *list = view->list();
    EXPECT_EQ(view->body()->currentWidget(), list);
    const auto &sections = list->sections();
    ASSERT_EQ(sections.size(), 7u);
    EXPECT_EQ(sections[0].date, kViewWeekStart);
    EXPECT_EQ(sections[0].summary, QStringLiteral("—"));
    const WeekDaySection &sunday = sections[1];
    EXPECT_TRUE(sunday.today);
    // The cancelled x is still counted: five appointments with two therapists.
    EXPECT_EQ(sunday.summary, QStringLiteral("۵ نوبت، ۲ درمانگر"));
    // Rows follow the start time across therapists, so d sits between two rows of t-1.
    EXPECT_EQ(rowIds(sunday), (std::vector<QString>{"a", "d", "x", "b", "c"}));
    // Row d crosses a only in another therapist's time, x is cancelled and c starts at the very
    // minute b ends. None of these counts as an overlap, which leaves a and b.
    EXPECT_EQ(overlapFlags(sunday), (std::vector<bool>{true, false, false, true, false}));
    EXPECT_TRUE(sunday.rows[0].overdue) << "ended at 10:45, still confirmed at 12:00";
    EXPECT_FALSE(sunday.rows[4].overdue) << "ends exactly now";
    EXPECT_EQ(sunday.rows[0].therapistName, QStringLiteral("دکتر رضایی"));
    EXPECT_EQ(sunday.rows[0].therapistColor, therapistPaletteColor(QStringLiteral("t-1")));
    EXPECT_EQ(sunday.rows[1].therapistName, QStringLiteral("دکتر صالحی"));
    EXPECT_EQ(sunday.rows[1].therapistColor, therapistPaletteColor(QStringLiteral("t-2")));
    EXPECT_EQ(sunday.rows[1].startLabel, QStringLiteral("۱۰:۰۵"));
    EXPECT_EQ(sunday.rows[1].endLabel, QStringLiteral("۱۰:۵۰"));
    EXPECT_EQ(sunday.rows[1].pill, appointmentStatusUiPillMark(QStringLiteral("CONFIRMED")));
    EXPECT_EQ(sunday.rows[2].pill,
              appointmentStatusUiPillMark(QStringLiteral("CANCELLED_BY_PATIENT")));
    // Only the first badge is checked, so this is about priority: a qualifies for both badges and
    // the overlap comes first. Row c overlaps nothing and leads with the off-schedule badge.
    EXPECT_EQ(sunday.rows[0].badges.front().label, texts::kOverlapBadge)
        << "booked without a slot and overlapping";
    EXPECT_EQ(sunday.rows[4].badges.front().label, texts::kOffScheduleBadge);
    EXPECT_TRUE(sunday.rows[2].cancelled);

    // A closed day says so in its body; a partial one keeps the ordinary line.
    ASSERT_TRUE(sections[3].holiday);
    EXPECT_TRUE(sections[3].holiday->closed);
    // Headers and lines share one run of item numbers, so the item after a header is the first
    // line of that day's body. On a day without appointments that is its message.
    const int closedLine = list->itemOfHeader(3) + 1;
    EXPECT_EQ(list->accessibleNameOf(closedLine), texts::kClinicClosed);
    EXPECT_TRUE(sections[4].holiday->partial);
    EXPECT_EQ(list->accessibleNameOf(list->itemOfHeader(4) + 1), texts::kNoAppointmentsToday);
    EXPECT_EQ(list->accessibleNameOf(list->itemOfAppointment(QStringLiteral("b"))),
              QStringLiteral("نوبت Patient b، ۱۰:۳۰ تا ۱۱:۱۵"));

    // The overdue row's glyph answers the pointer with its tooltip.
    const QRect first = list->itemViewportRect(list->itemOfAppointment(QStringLiteral("a")));
    bool sawOverdueTip = false;
    // The glyph's place depends on the mirrored layout and on text widths, so the whole row is
    // probed along its middle instead of one fixed point. Steps of two pixels are fine enough for
    // a glyph, and one hit is sufficient.
    for (int x = first.left(); x < first.right(); x += 2)
        sawOverdueTip |= list->tooltipAt({x, first.center().y()}) == texts::kOverdueTip;
    EXPECT_TRUE(sawOverdueTip);
}

TEST_F(WeekMonthViewTest, ARowOpensItsAppointmentByClickKeyboardAndRightClick)
{
    appointment("a", "t-1", kViewToday, 10, 0, 45);
    appointment("b", "t-2", kViewToday, 11, 0, 45);
    auto *view = new FrontDeskWeekView(container);
    ui.show(view, {1200, 800});
    view->bind(kViewWeekStart, {});
    ui.waitUntil([&] { return view->content().load == FrontDeskWeekContent::Load::ready; });
    ui.settle();
    WeekScheduleList *list = view->list();
    // Both spies are attached before the first click, so their sizes count everything the test
    // causes. The first argument of each signal is the appointment's id.
    QSignalSpy opens(view, &FrontDeskWeekView::appointmentOpened);
    QSignalSpy menus(view, &FrontDeskWeekView::appointmentMenuRequested);

    const int rowB = list->itemOfAppointment(QStringLiteral("b"));
    click(list->viewport(), list->itemViewportRect(rowB).center());
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(opens[0][0].toString(), QStringLiteral("b"));

    // A header answers no click.
    click(list->viewport(), list->itemViewportRect(list->itemOfHeader(1)).center());
    EXPECT_EQ(opens.size(), 1);

    // Up from b is a, Enter opens it.
    list->setFocusedItem(rowB);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    ui.settle();
    ASSERT_EQ(opens.size(), 2);
    EXPECT_EQ(opens[1][0].toString(), QStringLiteral("a"));

    // Sent to the same row as the first click, so only the button differs: the menu signal fires
    // and the count of opens stays at two.
    click(list->viewport(), list->itemViewportRect(rowB).center(), Qt::RightButton);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0][0].toString(), QStringLiteral("b"));
    EXPECT_EQ(opens.size(), 2) << "a right click opens only the menu";
}

TEST_F(WeekMonthViewTest, ACommittedChangeReachesTheOpenWeek)
{
    appointment("a", "t-1", kViewToday, 10, 0, 45);
    // Starts at 10:30, fifteen minutes before a ends, with the same therapist, so both rows begin
    // with the overlap mark.
    appointment("b", "t-1", kViewToday, 10, 30, 45);
    auto *view = new FrontDeskWeekView(container);
    ui.show(view, {1200, 800});
    view->bind(kViewWeekStart, {});
    ui.waitUntil([&] { return view->content().load == FrontDeskWeekContent::Load::ready; });
    EXPECT_EQ(overlapFlags(view->list()->sections()[1]), (std::vector<bool>{true, true}));

    // Changes the row in the database and does not touch the view. Only the view's own reaction to
    // the commit can alter its rows.
    write([](sql::Connection &c) {
        c.execute("UPDATE appointments SET status = 'CANCELLED_BY_CLINIC' WHERE id = 'b'");
    });
    // Cancelling b has to clear the mark on a too, because a cancelled appointment no longer takes
    // up the therapist's time. No bind is called in between.
    ui.waitUntil([&] {
        return overlapFlags(view->list()->sections()[1]) == std::vector<bool>{false, false};
    });
    // The cancelled row stays listed in its place and is only marked.
    EXPECT_TRUE(view->list()->sections()[1].rows[1].cancelled);

    // The therapist filter redraws without a new read.
    FrontDeskFilters filters;
    // The week has no appointment of t-2, so the filter must leave Sunday empty, with a dash for
    // its summary.
    filters.therapistId = QStringLiteral("t-2");
    // The checks follow at once, without a wait, so they hold only if bind applies the filter to
    // the rows already loaded.
    view->bind(kViewWeekStart, filters);
    EXPECT_TRUE(view->list()->sections()[1].rows.empty());
    EXPECT_EQ(view->list()->sections()[1].summary, QStringLiteral("—"));
}

TEST_F(WeekMonthViewTest, TheMonthCountsItsDaysAndStepsWithoutMovingTheWorkspace)
{
    // Esfand 1404 runs from Friday 20 February to Friday 20 March 2026; its grid opens on
    // Saturday 14 February (25 Bahman).
    appointment("m1", "t-1", kViewToday, 9, 0, 45, "SCHEDULED");
    appointment("m2", "t-1", kViewToday, 10, 0, 45, "SCHEDULED");
    appointment("m3", "t-2", kViewToday, 10, 0, 45, "COMPLETED");
    appointment("m4", "t-2", QDate(2026, 3, 2), 10, 0, 45, "COMPLETED");
    // Five appointments on 16 February, a day the grid shows but Esfand does not contain. That is
    // more than any day of the month has, so the checks on the total and the ratios would notice
    // if outside days were mixed in.
    for (int i = 0; i < 5; ++i)
        appointment(qPrintable(QStringLiteral("bahman-%1").arg(i)),
                    "t-1",
                    QDate(2026, 2, 16),
                    9 + i,
                    0,
                    45,
                    "SCHEDULED");
    // One full closure and one partial closure inside the month, and a full one outside it. Only
    // the first may count as a closed day.
    holiday("h1", QDate(2026, 3, 5), "تعطیل رسمی", true);
    holiday("h2", QDate(2026, 3, 10), "نیم\u200Cروز", false);
    holiday("h3", QDate(2026, 2, 15), "بیرون از ماه", true);

    auto *view = new FrontDeskMonthView(container);
    ui.show(view, {1200, 800});
    view->bind(kViewToday, {});
    // All three closures are awaited, including the one outside the month, because the grid covers
    // that day as well.
    ui.waitUntil([&] {
        return view->content().load == FrontDeskMonthContent::Load::ready
               && view->content().closures.size() == 3;
    });
    ui.settle();
    EXPECT_EQ(view->monthLabel()->text(), QStringLiteral("اسفند ۱۴۰۴"));
    // Three appointments today and one on 2 March. The five of Bahman are left out, otherwise this
    // would be nine.
    EXPECT_EQ(view->totalLabel()->text(), QStringLiteral("۴ نوبت"));
    EXPECT_TRUE(view->closedLabel()->isVisible());
    // The partial day and the closure of 15 February do not count.
    EXPECT_EQ(view->closedLabel()->text(), QStringLiteral("۱ روز تعطیل"));

    MonthDayGrid *grid = view->grid();
    // Six weeks of seven days, 14 February to 27 March. Five would have held this month, with 6
    // leading days and 29 of its own making 35, yet the grid still shows a sixth.
    ASSERT_EQ(grid->cells().size(), 42u);
    EXPECT_EQ(grid->cells().front().cell.date, QDate(2026, 2, 14));
    // Looks the cell up afresh and returns a copy, so calls after a new bind see the new counts.
    // The date must lie on the grid, as the index is not checked here.
    const auto cellOf = [grid](QDate date) {
        return grid->cells()[std::size_t(grid->itemOfDate(date))];
    };
    EXPECT_EQ(cellOf(kViewToday).count, 3);
    // The ratio is the day's count over the busiest day inside the month: 3 / 3 today and 1 / 3 on
    // 2 March. Measured against the outside day's five they would be 0.6 and 0.2.
    EXPECT_DOUBLE_EQ(cellOf(kViewToday).ratio, 1.0);
    EXPECT_TRUE(cellOf(kViewToday).today);
    EXPECT_TRUE(cellOf(kViewToday).anchor);
    EXPECT_DOUBLE_EQ(cellOf(QDate(2026, 3, 2)).ratio, 1.0 / 3);
    EXPECT_TRUE(cellOf(QDate(2026, 2, 16)).cell.outside);
    EXPECT_EQ(cellOf(QDate(2026, 2, 16)).count, 5) << "outside cells keep their count";
    EXPECT_TRUE(cellOf(QDate(2026, 2, 16)).past);
    EXPECT_TRUE(cellOf(QDate(2026, 3, 10)).holiday->partial);
    // The spoken day number is the Persian one: 1 March is 10 Esfand and 3 March is 12 Esfand. A
    // day without appointments says so in words instead of a zero.
    EXPECT_EQ(grid->accessibleNameOf(grid->itemOfDate(kViewToday)), QStringLiteral("۱۰، ۳ نوبت"));
    EXPECT_EQ(grid->accessibleNameOf(grid->itemOfDate(QDate(2026, 3, 3))),
              QStringLiteral("۱۲، بدون نوبت"));

    // Only completed appointments under that status filter.
    view->bind(kViewToday, {QStringLiteral("COMPLETED")});
    // Of today's three only m3 is completed, and m4 on 2 March brings the month's total to two.
    // The outside days follow the filter too, so the five scheduled ones drop to zero.
    EXPECT_EQ(cellOf(kViewToday).count, 1);
    EXPECT_EQ(cellOf(QDate(2026, 2, 16)).count, 0);
    EXPECT_EQ(view->totalLabel()->text(), QStringLiteral("۲ نوبت"));

    // The month buttons move only the month shown; the workspace's next day brings it back.
    const QDate anchorBefore = container.read(frontDeskWorkspaceProvider).anchor;
    view->nextButton()->click();
    ui.waitUntil([&] { return view->content().load == FrontDeskMonthContent::Load::ready; });
    EXPECT_EQ(view->monthLabel()->text(), QStringLiteral("فروردین ۱۴۰۵"));
    // No closure was seeded in Farvardin, so the label is hidden rather than showing a zero.
    EXPECT_FALSE(view->closedLabel()->isVisible());
    EXPECT_EQ(container.read(frontDeskWorkspaceProvider).anchor, anchorBefore);
    view->bind(kViewToday, {});
    EXPECT_EQ(view->monthLabel()->text(), QStringLiteral("فروردین ۱۴۰۵"))
        << "the same anchor keeps the month shown";
    // Two steps back from Farvardin pass Esfand and reach Bahman, which shows that stepping starts
    // from the month shown and not from the bound day.
    view->previousButton()->click();
    view->previousButton()->click();
    EXPECT_EQ(view->monthLabel()->text(), QStringLiteral("بهمن ۱۴۰۴"));
    view->todayButton()->click();
    EXPECT_EQ(view->monthLabel()->text(), QStringLiteral("اسفند ۱۴۰۴"));
    // Steps away to Farvardin again, so that the bind to 2 March has something to undo. That day
    // differs from the last one bound, and this is what brings Esfand back.
    view->nextButton()->click();
    view->bind(QDate(2026, 3, 2), {});
    EXPECT_EQ(view->monthLabel()->text(), QStringLiteral("اسفند ۱۴۰۴")) << "a new anchor resets";
}

// Every read fails, as a mirror that cannot be read would.
class UnreadableSchedule : public FrontDeskCacheRepository
{
public:
    QCoro::Task<FrontDeskSnapshotPtr> load(std::optional<QDate>) override
    {
        // The co_return after the throw is never reached, but it makes the function a coroutine.
        // The failure is therefore carried by the task and appears when it is awaited, as with a
        // real read, instead of escaping from the call itself.
        throw std::runtime_error("mirror unreadable");
        co_return FrontDeskSnapshotPtr();
    }
    QCoro::Task<ScheduleRangeSnapshotPtr> loadRange(QDate, QDate) override
    {
        // Counted before the throw, so a failed read still shows up as an attempt.
        ++reads;
        throw std::runtime_error("mirror unreadable");
        co_return ScheduleRangeSnapshotPtr();
    }
    QCoro::Task<ScheduleDayCountsPtr> loadDayCounts(QDate, QDate) override
    {
        ++reads;
        throw std::runtime_error("mirror unreadable");
        co_return ScheduleDayCountsPtr();
    }

    // Counts attempts at the range and day-count reads together; load does not add to it.
    int reads = 0;
};

TEST_F(WeekMonthViewTest, AFailedReadShowsTheErrorStateInPlaceOfTheWeekOrTheMonth)
{
    auto unreadable = std::make_shared<UnreadableSchedule>();
    // Replaced before either view is created, so neither can start with the working repository.
    container.overrideWithValue(frontDeskCacheRepositoryProvider,
                                std::shared_ptr<FrontDeskCacheRepository>(unreadable));
    auto *week = new FrontDeskWeekView(container);
    ui.show(week, {1000, 700});
    week->bind(kViewWeekStart, {});
    ui.waitUntil([&] { return week->content().load == FrontDeskWeekContent::Load::failed; });
    EXPECT_EQ(week->body()->currentWidget(), week->errorState());
    // The state's retry reads again.
    const int before = unreadable->reads;
    // Clicks every button found inside the error state, so the test does not need to know which
    // one is the retry.
    for (QAbstractButton *button : week->errorState()->findChildren<QAbstractButton *>())
        button->click();
    // The repeated read fails as well, so the proof of the retry is the higher count and not a
    // change of state.
    ui.waitUntil([&] { return unreadable->reads > before; });

    auto *month = new FrontDeskMonthView(container);
    ui.show(month, {1000, 700});
    month->bind(kViewToday, {});
    ui.waitUntil([&] { return month->content().load == FrontDeskMonthContent::Load::failed; });
    EXPECT_EQ(month->body()->currentWidget(), month->errorState());
    // The month's name comes from the bound day, so it can be shown without any successful read.
    EXPECT_EQ(month->monthLabel()->text(), QStringLiteral("اسفند ۱۴۰۴")) << "the header stays";
}

TEST_F(WeekMonthViewTest, ClickingAMonthDayOpensItInTheDayViewAndAWeekRowOpensItsAppointment)
{
    appointment("m1", "t-1", QDate(2026, 3, 2), 9, 0, 45);
    appointment("next-month", "t-1", QDate(2026, 3, 22), 9, 0, 45);
    // Uses the routes that the fixture's constructor registered, so the page is made through its
    // route as in the application. The cast below is unchecked and relies on this path leading to
    // a FrontDeskScreen.
    router::RouteTable table(registry.routes());
    auto *screen = static_cast<FrontDeskScreen *>(registry.makePage(
        {container, table.match(router::Location::parse(QStringLiteral("/front-desk"))), nullptr}));
    ui.show(screen, {1300, 860});
    ui.waitUntil([&] { return screen->view().load == FrontDeskScreenView::Load::ready; });

    screen->viewButton(FrontDeskView::month)->click();
    ui.settle();
    FrontDeskMonthView *month = screen->monthView();
    ASSERT_EQ(screen->body()->currentWidget(), month);
    ui.waitUntil([&] { return month->content().load == FrontDeskMonthContent::Load::ready; });
    ui.settle();
    // A cell of the next month (2 Farvardin 1405) answers too.
    MonthDayGrid *grid = month->grid();
    // Esfand's grid runs on to 27 March, so 22 March has a cell although it belongs to the next
    // month.
    click(grid->viewport(), grid->itemViewportRect(grid->itemOfDate(QDate(2026, 3, 22))).center());
    // One click has three effects: the workspace's day moves, the preferred view becomes the day
    // view, and the screen's body switches to it.
    EXPECT_EQ(container.read(frontDeskWorkspaceProvider).anchor, QDate(2026, 3, 22));
    EXPECT_EQ(container.read(workspacePrefsProvider).viewKey, kDayViewKey);
    EXPECT_EQ(screen->body()->currentWidget(), screen->dayBody());

    screen->viewButton(FrontDeskView::week)->click();
    ui.settle();
    FrontDeskWeekView *week = screen->weekView();
    ASSERT_EQ(screen->body()->currentWidget(), week);
    // The week takes its start from the day just clicked: 22 March is a Sunday, so its week opens
    // on Saturday 21 March.
    EXPECT_EQ(week->content().weekStart, QDate(2026, 3, 21)) << "the Saturday of the anchor";
    ui.waitUntil([&] { return week->content().load == FrontDeskWeekContent::Load::ready; });
    ui.settle();
    WeekScheduleList *list = week->list();
    const int row = list->itemOfAppointment(QStringLiteral("next-month"));
    // Stops here if the row is missing, since the click below needs a real item to aim at.
    ASSERT_GE(row, 0);
    click(list->viewport(), list->itemViewportRect(row).center());
    // Goes the whole way from the row to the registered record opener, where the earlier test
    // stopped at the view's signal.
    EXPECT_EQ(opened, (std::vector<QString>{"next-month"}));

    // The side arrows page the week even while the list holds the focus.
    QTest::keyClick(list, Qt::Key_Right);
    ui.settle();
    EXPECT_EQ(container.read(frontDeskWorkspaceProvider).anchor, QDate(2026, 3, 15));
    EXPECT_EQ(week->content().weekStart, QDate(2026, 3, 14));
}

// Fridays' names and holidays' labels are small text in the closed-day red: it reads at WCAG AA on
// the month's cells, a Friday's muted one too, in either theme.
TEST(MonthDayGridColourTest, TheClosedDayRedReadsOnTheCellsInEitherTheme)
{
    // Two themes with two backgrounds each make four checks. The red is asked for again in each
    // theme, and a ratio exactly at the limit passes.
    for (const bool dark : {false, true}) {
        const DeskColors colors = DeskColors::forDarkMode(dark);
        const QColor red = MonthDayGrid::closedDayColor(colors);
        for (const QColor &behind : {colors.deskSurface(), colors.deskSurfaceMuted()}) {
            EXPECT_GE(deskContrastRatio(red, behind), kDeskTextContrast)
                << (dark ? "dark " : "light ") << red.name().toStdString() << " on "
                << behind.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace navira
