// The front desk's screen over scripted sources: the address's intent, the keys and the pager,
// the toolbar's rules (print, bulk shift, density, filters), the day pulse and the notes strip's
// one self-opening per run, and a print failure shown as a toast.

#include "features/front_desk/presentation/front_desk_screen.h"
#include "core/db/local_database_providers.h"
#include "core/permissions/permission_providers.h"
#include "core/printing/print_providers.h"
#include "core/session/desk_actor_fixture.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/nv_icon.h"
#include "features/appointments/application/front_desk_flows.h"
#include "features/appointments/domain/schedule_layout.h"
#include "features/day_notes/application/day_notes_repository.h"
#include "features/front_desk/domain/workspace_labels.h"
#include "features/front_desk/front_desk_feature.h"
#include "features/front_desk/front_desk_texts.h"
#include "features/front_desk/presentation/workspace/day_notes_strip.h"
#include "features/front_desk/presentation/workspace/day_pulse_strip.h"
#include "features/front_desk/presentation/workspace/empty_slot_menu.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/front_desk/presentation/workspace/front_desk_filters_button.h"
#include "features/front_desk/presentation/workspace/jump_to_date_menu.h"
#include "support/database/temp_folder.h"
#include "support/manual_gate.h"
#include "support/screen/desk_screen_fixture.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace texts = front_desk_texts;

// Snapshots from the test: a day answers at once unless the test holds it with a gate.
class ScriptedSnapshots : public FrontDeskCacheRepository
{
public:
    // The gate is awaited before the snapshot is built, so appointments scripted while a load is
    // held still reach its answer. A load without a day looks up the invalid QDate, which no test
    // scripts, and so answers with no appointments.
    QCoro::Task<FrontDeskSnapshotPtr> load(std::optional<QDate> day) override
    {
        ++loads;
        if (held)
            co_await *held;
        co_return snapshotOf(day.value_or(QDate()));
    }
    // Ranges and day counts are empty whatever the test scripts, so only the day view can show the
    // scripted appointments; the tests that switch to week or month look at the anchor and the
    // pager.
    QCoro::Task<ScheduleRangeSnapshotPtr> loadRange(QDate, QDate) override
    {
        co_return ScheduleRangeSnapshot::empty();
    }
    QCoro::Task<ScheduleDayCountsPtr> loadDayCounts(QDate, QDate) override
    {
        co_return std::make_shared<const ScheduleDayCounts>();
    }

    // Both therapists are in the answer for any day, scripted or not, which is why a started flow
    // reports two of them. Only t-1 has a room label, so a room filter has one therapist to match.
    FrontDeskSnapshotPtr snapshotOf(QDate day) const
    {
        auto snapshot = std::make_shared<FrontDeskSnapshot>();
        snapshot->location = {QStringLiteral("loc-1"), QStringLiteral("شعبهٔ مرکزی")};
        snapshot->therapists
            = {{QStringLiteral("t-1"), QStringLiteral("دکتر احمدی"), QStringLiteral("اتاق ۱"), 0},
               {QStringLiteral("t-2"), QStringLiteral("دکتر رضایی"), std::nullopt, 0}};
        // at() throws for a missing key, so an unscripted day is left with an empty appointment
        // list instead.
        if (days.contains(day))
            snapshot->appointments = days.at(day);
        return snapshot;
    }

    // Read at each load: fill it before open(), or invalidate the snapshot provider afterwards.
    // Nothing checks that an appointment's start falls on the day it is filed under.
    std::map<QDate, std::vector<AppointmentDemo>> days;
    // Null lets loads answer at once. A test sets it before open(), since showing the screen
    // starts the load; once set it stays, so later loads in that test await the same gate, by then
    // opened.
    std::shared_ptr<testing::ManualGate<bool>> held;
    int loads = 0;
};

// Completes without suspending, so a recorded flow is over as soon as the screen has started it.
QCoro::Task<> finished()
{
    co_return;
}

// What a test compares after a flow has started: the values are copied from the start request,
// with the therapist list reduced to its length. The two optionals stay empty when the screen
// names no therapist or time.
struct FlowCall
{
    FrontDeskFlow flow;
    QDate day;
    int therapists = 0;
    std::optional<QString> initialTherapistId;
    std::optional<QTime> initialTime;
};

// Each test scripts the members (days, notes, refused), then calls open(), drives the screen with
// keys and clicks, and reads the outcome from the widgets, the container or the recorded calls.
// The overrides made in the constructor read those members through this, so the container must not
// outlive them.
class FrontDeskScreenTest : public DeskActorFixture
{
public:
    static constexpr const char *kToday = "2026-12-22";

    FrontDeskScreenTest()
    {
        // Tehran is 3:30 ahead of UTC, so a scripted start of 05:30Z is shown at 09:00. The server
        // time is built on the fixture's clock and follows it.
        time->configureServerTime(QStringLiteral("Asia/Tehran"));
        // The snapshots follow the mirror's change notices; the mirror itself stays unopened.
        container.overrideWithValue(db::localDatabaseProvider, database);
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(uiClock));
        container.overrideWithValue(timerSourceProvider, std::shared_ptr<TimerSource>(timers));
        container.overrideWithValue(serverTimeProvider, time);
        container.overrideWithValue(frontDeskCacheRepositoryProvider,
                                    std::shared_ptr<FrontDeskCacheRepository>(snapshots));
        // The store gets this test's own temporary folder, so preferences changed by one test are
        // not found by the next. Screens opened one after another in the same test do share them.
        container.overrideWithValue(
            workspacePrefsStoreProvider,
            std::make_shared<const WorkspacePrefsStore>([path = folder.path()] { return path; }));
        // Everything is allowed until a test adds a type to refused. The set is a plain member the
        // provider cannot watch, so a change made after open() needs deskMayProvider invalidated
        // before it shows.
        container.overrideWith(deskMayProvider, [this](state::Ref &, const QString &type) {
            return !refused.contains(type);
        });
        container.overrideWith(
            static_cast<
                const state::BasicFamily<state::detail::NotifierKind<DayNotesNotifier>, QDate> &>(
                dayNotesForDayProvider),
            [this](state::Ref &, const QDate &day) {
                // The day's notes are copied into the loader, which then no longer depends on the
                // map; notes scripted after the notifier was made do not reach it. A day missing
                // from the map gives an empty list.
                const std::vector<DayNote> list
                    = notes.contains(day) ? notes.at(day) : std::vector<DayNote>{};
                return std::make_unique<DayNotesNotifier>(
                    [list]() -> QCoro::Task<std::vector<DayNote>> { co_return list; });
            });
        FrontDeskFlows flows;
        // Builds one handler per flow. The inner lambda holds its own copy of flow and the
        // fixture's pointer, so it stays valid after record itself goes out of scope with the
        // constructor.
        const auto record = [this](FrontDeskFlow flow) {
            return [this, flow](const FrontDeskFlowStart &start) {
                // The explicit int() is required: the entry is built with braces, which refuse a
                // narrowing conversion from the container's size type.
                calls.push_back({flow,
                                 start.day,
                                 int(start.therapists.size()),
                                 start.initialTherapistId,
                                 start.initialTime});
                return finished();
            };
        };
        flows.createAppointment = record(FrontDeskFlow::createAppointment);
        flows.walkIn = record(FrontDeskFlow::walkIn);
        flows.bulkShift = record(FrontDeskFlow::bulkShift);
        container.overrideWithValue(frontDeskFlowsProvider, flows);
        ui.installToastSink(container);
        // Fills the registry with the feature's routes and page maker, which open() depends on.
        registerDeskFeature_features_front_desk(registry);
    }
    // The body runs before any member is destroyed. The container is declared last and so
    // destroyed first, ahead of ui; closing the window here keeps the shown page from outliving
    // the container it reads.
    ~FrontDeskScreenTest() override { ui.closeWindow(); }

    // Goes the way an address does in the app: parse, match against the registered routes, make
    // the page, show it. Each call makes a new screen over the same container, so the anchor and
    // preferences of an earlier call carry over. The cast is unchecked, so the location must be
    // one that leads to this screen.
    FrontDeskScreen *open(const QString &location)
    {
        router::RouteTable table(registry.routes());
        const router::RouteMatch match = table.match(router::Location::parse(location));
        auto *screen
            = static_cast<FrontDeskScreen *>(registry.makePage({container, match, nullptr}));
        ui.show(screen);
        ui.settle();
        return screen;
    }
    // Read from the container rather than the screen, so it also holds when several screens were
    // opened in one test.
    QDate anchor() { return container.read(frontDeskWorkspaceProvider).anchor; }
    void key(FrontDeskScreen *screen, Qt::Key key)
    {
        QTest::keyClick(screen, key);
        ui.settle();
    }
    // Builds a 45-minute appointment from a UTC start: 05:30Z runs from 09:00 to 09:45 in Tehran.
    // The therapist must be t-1 or t-2 to belong to a column of the scripted snapshot.
    static AppointmentDemo appointment(const char *id,
                                       const char *therapist,
                                       const char *start,
                                       const char *status = "SCHEDULED")
    {
        AppointmentDemo a;
        a.id = QString::fromLatin1(id);
        a.therapistId = QString::fromLatin1(therapist);
        a.startAt = QString::fromLatin1(start);
        a.durationMin = 45;
        a.rawStatus = QString::fromLatin1(status);
        // Derived from the raw status, which therefore has to be set first.
        a.status = appointmentStatusDemoOf(a.rawStatus);
        a.patientName = QStringLiteral("مراجع ") + a.id;
        return a;
    }

    // Declared before uiClock and timers because both point into it; members are built in this
    // order and destroyed in reverse.
    testing::DeskScreenFixture ui;
    testing::TempFolder folder;
    // The clock is a member of ui, so the shared pointer gets a deleter that does nothing; the
    // default one would free memory it does not own. The timer source below is wrapped the same
    // way.
    std::shared_ptr<ManualClock> uiClock
        = std::shared_ptr<ManualClock>(&ui.clock, [](ManualClock *) {});
    std::shared_ptr<ManualTimerSource> timers
        = std::shared_ptr<ManualTimerSource>(&ui.timers, [](ManualTimerSource *) {});
    // Its initializer reads uiClock, so it must stay declared after it.
    std::shared_ptr<ServerTime> time = std::make_shared<ServerTime>(uiClock);
    std::shared_ptr<ScriptedSnapshots> snapshots = std::make_shared<ScriptedSnapshots>();
    std::map<QDate, std::vector<DayNote>> notes;
    QSet<QString> refused;
    std::vector<FlowCall> calls;
    DeskFeatureRegistry registry;
    // Kept last so that it is destroyed first, while the members its overrides refer to are still
    // alive.
    state::ProviderContainer container;
};

// The day the fixture's clock stands on. It is also 1 Dey 1405, the first of a Jalali month, and
// the month expectations below count from that.
const QDate kTodayDate(2026, 12, 22);

TEST_F(FrontDeskScreenTest, TheAddressDateSetsTheAnchorOnlyInItsFullForm)
{
    struct Case
    {
        const char *location;
        QDate anchor;
    };
    // The second address has a month without its leading zero and the third names a day February
    // does not have; both leave the anchor alone. The schedule address carries its date under
    // "day" instead of "date".
    const Case cases[] = {
        {"/front-desk?date=2027-01-05", QDate(2027, 1, 5)},
        {"/front-desk?date=2027-1-05", kTodayDate},
        {"/front-desk?date=2027-02-30", kTodayDate},
        {"/schedule?day=2027-01-07", QDate(2027, 1, 7)},
    };
    for (const Case &c : cases) {
        // The container is shared by all the cases, so without this reset the second one would
        // still find 5 January from the first and fail.
        container.notifier(frontDeskWorkspaceProvider).setAnchor(kTodayDate);
        open(QString::fromLatin1(c.location));
        EXPECT_EQ(anchor(), c.anchor) << c.location;
    }
    // None of these addresses names an action, so a date alone must not start a flow.
    EXPECT_TRUE(calls.empty());
}

TEST_F(FrontDeskScreenTest, AWalkInIntentOpensItsFlowOnceAfterTheDayHasLoaded)
{
    // Set before open(), which starts the load; otherwise the day would answer at once and the
    // waiting state could not be seen.
    snapshots->held = std::make_shared<testing::ManualGate<bool>>();
    FrontDeskScreen *screen = open(QStringLiteral("/front-desk?action=walk-in&date=2027-01-05"));
    EXPECT_TRUE(calls.empty()) << "the day is still loading";
    EXPECT_EQ(screen->body()->currentIndex(), 0) << "the skeleton while loading";
    snapshots->held->open(true);
    ui.settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].flow, FrontDeskFlow::walkIn);
    EXPECT_EQ(calls[0].day, QDate(2027, 1, 5));
    // The two therapists come from the snapshot, so this count shows that the flow was started
    // with the loaded day and not with an empty one.
    EXPECT_EQ(calls[0].therapists, 2);

    // The same screen never runs its intent again; a new address (another "n") does.
    container.invalidate(scheduleSnapshotProvider(QDate(2027, 1, 5)));
    ui.settle();
    EXPECT_EQ(calls.size(), 1u);
    // Opens a second screen over the same container and gate. The recorded calls are not cleared,
    // so the new flow is the second entry.
    open(QStringLiteral("/front-desk?action=create&n=2"));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].flow, FrontDeskFlow::createAppointment);
}

TEST_F(FrontDeskScreenTest, WithoutThePermissionTheIntentOpensNothingAndTheButtonIsGone)
{
    // The walk-in is refused through the same permission type as an ordinary booking.
    refused << QStringLiteral("CreateAppointment");
    FrontDeskScreen *screen = open(QStringLiteral("/front-desk?action=walk-in"));
    EXPECT_TRUE(calls.empty());
    // The refusal is silent: the address is ignored without an error toast.
    EXPECT_TRUE(ui.toasts->errors.empty());
    EXPECT_FALSE(screen->newAppointmentButton()->isVisible());
}

TEST_F(FrontDeskScreenTest, TheDayGridLetsBlocksBeDraggedOnlyWithTheReschedulePermission)
{
    snapshots->days[kTodayDate] = {appointment("a1", "t-1", "2026-12-22T05:30:00.000Z")};
    refused << QStringLiteral("RescheduleAppointment");
    FrontDeskScreen *screen = open(QStringLiteral("/front-desk"));
    EXPECT_FALSE(screen->dayGrid()->view().mayReschedule);
    refused.clear();
    // Clearing the set tells the provider nothing. Invalidating it makes the open screen ask
    // again, so the same grid has to pick up the new answer.
    container.invalidate(deskMayProvider);
    ui.settle();
    EXPECT_TRUE(screen->dayGrid()->view().mayReschedule);
}

TEST_F(FrontDeskScreenTest, ArrowsMoveTheAnchorByTheViewAndHomeReturnsToToday)
{
    FrontDeskScreen *screen = open(QStringLiteral("/front-desk"));
    EXPECT_EQ(anchor(), kTodayDate);
    EXPECT_EQ(screen->pagerLabelButton()->text(), texts::kToday);
    key(screen, Qt::Key_Left);
    EXPECT_EQ(anchor(), kTodayDate.addDays(1)) << "left is the next day";
    EXPECT_NE(screen->pagerLabelButton()->text(), texts::kToday);
    key(screen, Qt::Key_Right);
    key(screen, Qt::Key_Right);
    // One step left and two right: 23, 22, then 21 December.
    EXPECT_EQ(anchor(), kTodayDate.addDays(-1));

    screen->setView(FrontDeskView::week);
    ui.settle();
    key(screen, Qt::Key_Left);
    // A week view step is seven days from the current anchor, which was 21 December: 28 December,
    // six days after today.
    EXPECT_EQ(anchor(), kTodayDate.addDays(6));
    key(screen, Qt::Key_Home);
    EXPECT_EQ(anchor(), kTodayDate);

    screen->setView(FrontDeskView::month);
    ui.settle();
    key(screen, Qt::Key_Left);
    key(screen, Qt::Key_Right);
    EXPECT_EQ(anchor(), kTodayDate) << "the arrows pass in the month view";
    // Called directly, since the keys do not page this view. Dey has 30 days, so 22 December leads
    // to 21 January; a Gregorian month would have given the 22nd.
    screen->shift(1);
    ui.settle();
    EXPECT_EQ(anchor(), QDate(2027, 1, 21)) << "one Jalali month on (1 Dey to 1 Bahman)";
    key(screen, Qt::Key_Home);
    EXPECT_EQ(anchor(), kTodayDate);
}

// The pager reads as the keys do in the right-to-left page: the earlier range on the right with
// its chevron pointing right, the later one on the left pointing left; the date label keeps one
// width while the days go by, so the chevrons stay under the pointer.
TEST_F(FrontDeskScreenTest, ThePagerChevronsPointOutwardAndStayInPlace)
{
    FrontDeskScreen *screen = open(QStringLiteral("/front-desk"));
    QAbstractButton *previous = nullptr;
    QAbstractButton *next = nullptr;
    // The two chevrons are told apart by their accessible names. If either name changes, its
    // pointer stays null and the assertion below ends the test before it is used.
    for (auto *button : screen->findChildren<DeskGlyphButton *>()) {
        if (button->accessibleName() == texts::kPreviousRange)
            previous = button;
        if (button->accessibleName() == texts::kNextRange)
            next = button;
    }
    ASSERT_TRUE(previous && next);
    // A widget's geometry is relative to its parent, so the centres are mapped to the screen
    // before they are compared.
    const auto centreX = [screen](const QWidget *w) {
        return w->mapTo(screen, w->rect().center()).x();
    };
    QWidget *label = screen->pagerLabelButton();
    EXPECT_GT(centreX(previous), centreX(label));
    EXPECT_LT(centreX(next), centreX(label));
    // The glyphs as drawn: "prev" points right (→), "next" left (←).
    auto *previousIcon = previous->findChild<NvIcon *>();
    auto *nextIcon = next->findChild<NvIcon *>();
    ASSERT_TRUE(previousIcon && nextIcon);
    // Compares addresses, not shapes: the icon must hold the very glyph object that nvGlyph
    // returns.
    EXPECT_EQ(previousIcon->glyph(), &nvGlyph(NvGlyphId::Prev));
    EXPECT_EQ(nextIcon->glyph(), &nvGlyph(NvGlyphId::Next));

    for (const FrontDeskView view : {FrontDeskView::day, FrontDeskView::week}) {
        screen->setView(view);
        ui.settle();
        // Measured after the view has changed: the label may be wider in one view than in the
        // other, but must not change within one.
        const QRect previousAt = previous->geometry();
        const int width = label->width();
        // Forty steps are enough to meet labels of different lengths: in the day view they reach
        // 31 January, in the week view 28 September, past the Jalali new year.
        for (int day = 0; day < 40; ++day) {
            key(screen, Qt::Key_Left);
            EXPECT_EQ(label->width(), width) << screen->pagerLabelButton()->text().toStdString();
            EXPECT_EQ(previous->geometry(), previousAt);
            const QFontMetrics metrics(label->font());
            // A constant width alone could hide a clipped label, so each text is also measured
            // against it.
            EXPECT_LE(metrics.horizontalAdvance(screen->pagerLabelButton()->text()), width);
        }
        // Brings the anchor back to today, so the week round starts where the day round did.
        key(screen, Qt::Key_Home);
    }
}

TEST_F(FrontDeskScreenTest, PrintNeedsAVisibleAppointmentWhileBulkShiftNeedsOnlyADayWithOne)
{
    snapshots->days[kTodayDate] = {appointment("a1", "t-1", "2026-12-22T05:30:00.000Z")};
    FrontDeskScreen *screen = open(QStringLiteral("/front-desk"));
    EXPECT_TRUE(screen->printButton()->isEnabled());
    EXPECT_TRUE(screen->bulkShiftButton()->isEnabled());

    FrontDeskFilters hideAll;
    // The only appointment belongs to t-1. Filtering on t-2 leaves one empty column, so there is
    // nothing visible to print, while the day itself still has an appointment to shift.
    hideAll.therapistId = QStringLiteral("t-2");
    container.notifier(workspacePrefsProvider).setFilters(hideAll);
    ui.settle();
    EXPECT_FALSE(screen->printButton()->isEnabled());
    EXPECT_TRUE(screen->bulkShiftButton()->isEnabled());
    EXPECT_EQ(screen->view().columns().size(), 1u);

    // An id that matches no therapist gives no columns at all; the filter does not fall back to
    // showing everyone.
    hideAll.therapistId = QStringLiteral("t-absent");
    container.notifier(workspacePrefsProvider).setFilters(hideAll);
    ui.settle();
    EXPECT_TRUE(screen->view().columns().empty());
}

TEST_F(FrontDeskScreenTest, TheDensityButtonCyclesAndTheFiltersButtonCountsInPersian)
{
    FrontDeskScreen *screen = open(QStringLiteral("/front-desk"));
    QStringList tips;
    // The tooltip is read after each press, so the list gives the order of the cycle: roomy,
    // compact, cozy.
    for (int press = 0; press < 3; ++press) {
        screen->densityButton()->click();
        ui.settle();
        tips << screen->densityButton()->toolTip();
    }
    EXPECT_EQ(tips,
              (QStringList{texts::kDensityRoomy, texts::kDensityCompact, texts::kDensityCozy}));

    FrontDeskFilters filters;
    filters.statuses
        = {QStringLiteral("NO_SHOW"), QStringLiteral("COMPLETED"), QStringLiteral("SCHEDULED")};
    filters.roomLabel = QStringLiteral("اتاق ۱");
    container.notifier(workspacePrefsProvider).setFilters(filters);
    ui.settle();
    // Three statuses and one room make two, not four: the button counts the kinds of filter in
    // use, not the values chosen in them.
    EXPECT_EQ(screen->filtersButton()->text(), QStringLiteral("فیلترها (۲)"));
}

TEST_F(FrontDeskScreenTest, ThePulseCountsTheDecidedAndListsTheOverdue)
{
    // 06:42 UTC is 10:12 in Tehran: the 05:30 UTC appointment has ended undecided.
    snapshots->days[kTodayDate] = {
        appointment("late", "t-1", "2026-12-22T05:30:00.000Z"),
        appointment("done", "t-1", "2026-12-22T04:30:00.000Z", "COMPLETED"),
        appointment("gone", "t-2", "2026-12-22T04:00:00.000Z", "NO_SHOW"),
        appointment("later", "t-2", "2026-12-22T09:00:00.000Z"),
    };
    FrontDeskScreen *screen = open(QStringLiteral("/front-desk"));
    DayPulseStrip *pulse = screen->pulseStrip();
    EXPECT_TRUE(pulse->isVisible());
    // Two of the four are decided, one completed and one a no-show. The characters around the
    // figure are a left-to-right isolate and its end, which keep the fraction in order inside
    // right-to-left text.
    EXPECT_EQ(pulse->summary()->text(), QChar(0x2066) + QStringLiteral("۲/۴") + QChar(0x2069));
    EXPECT_TRUE(pulse->overdueChip()->isVisible());
    // Its words (shown, or in its tooltip where the toolbar is short of room).
    EXPECT_EQ(pulse->overdueChip()->accessibleName(), QStringLiteral("۱") + texts::kPulseOverdue);
    EXPECT_TRUE(pulse->unpaidChip()->isVisible()) << "completed and not paid";
    pulse->toggleChip(pulse->overdueChip());
    ASSERT_TRUE(pulse->openPanel());
    // Only "late" is listed: it ended at 09:45, before 10:12. "later" starts at 12:30, and the
    // other two are already decided.
    EXPECT_EQ(pulse->openPanel()->rowCount(), 1);
}

// The warning chips' text reads on their fill over the page (WCAG AA, 4.5:1) in either theme,
// also after a live switch from the other one.
TEST_F(FrontDeskScreenTest, ThePulseChipsReadInEitherThemeAndAfterALiveSwitch)
{
    snapshots->days[kTodayDate] = {
        appointment("late", "t-1", "2026-12-22T05:30:00.000Z"),
        appointment("done", "t-1", "2026-12-22T04:30:00.000Z", "COMPLETED"),
    };
    // Each theme is tried twice, once as the theme the screen opens in and once as the one it is
    // switched to; dark is the theme in force when the chips are measured.
    const struct
    {
        bool dark;
        bool switched;
    } cases[] = {{false, false}, {true, false}, {true, true}, {false, true}};
    for (const auto &c : cases) {
        // Picks the theme to open in: the wanted one without a switch, the opposite one with it.
        // For dark and switched the flags are equal, so it opens light and turns dark below; for
        // dark without a switch they differ, so it opens dark.
        AppTheme::apply(c.switched == c.dark ? AppTheme::light() : AppTheme::dark());
        FrontDeskScreen *screen = open(QStringLiteral("/front-desk"));
        if (c.switched) {
            AppTheme::apply(c.dark ? AppTheme::dark() : AppTheme::light());
            ui.settle();
        }
        DayPulseStrip *pulse = screen->pulseStrip();
        const DeskColors colors = DeskColors::forDarkMode(c.dark);
        for (const PulseChip *chip : {pulse->overdueChip(), pulse->unpaidChip()}) {
            ASSERT_TRUE(chip->isVisible());
            // The fill is first laid over the page colour, because the contrast has to be taken
            // against what is seen behind the text.
            const QColor behind = deskColorOver(chip->fill(), colors.deskBg());
            EXPECT_GE(deskContrastRatio(chip->ink(), behind), kDeskTextContrast)
                << chip->text().toStdString() << (c.dark ? " dark" : " light")
                << (c.switched ? " after a switch" : "");
        }
    }
    // The theme is applied through a static call and not through this fixture, so it is set back
    // to light for the tests that follow.
    AppTheme::apply(AppTheme::light());
}

TEST_F(FrontDeskScreenTest, TheNotesPopoverOpensByItselfOncePerRun)
{
    // Today is left without notes and the next two days have some, so two steps to the left meet
    // the first and then the second chance to open.
    notes[kTodayDate.addDays(1)] = {
        {QStringLiteral("n1"), QStringLiteral("برق ساعت ۱۴ قطع است"), QStringLiteral("LOCATION")}};
    notes[kTodayDate.addDays(2)]
        = {{QStringLiteral("n2"), QStringLiteral("جلسه"), QStringLiteral("PRIVATE")}};
    FrontDeskScreen *screen = open(QStringLiteral("/front-desk"));
    EXPECT_FALSE(screen->notesStrip()->isPopoverOpen()) << "a day without notes";
    // A day without notes must not use up the one opening, or the next day's popover would stay
    // closed.
    EXPECT_FALSE(container.read(dayNotesSelfOpenedProvider));

    key(screen, Qt::Key_Left);
    EXPECT_TRUE(screen->notesStrip()->isPopoverOpen());
    EXPECT_EQ(screen->notesStrip()->accessibleName(),
              texts::kDayNote + QStringLiteral("، ۱") + texts::kOpenNotesSuffix);
    // Closes the popover by hand, so that finding it open on the next day could only mean it
    // opened itself again.
    screen->notesStrip()->togglePopover();
    ui.settle();
    screen->setFocus();
    key(screen, Qt::Key_Left);
    EXPECT_FALSE(screen->notesStrip()->isPopoverOpen()) << "once per run";
}

TEST_F(FrontDeskScreenTest, TheDayGridStartsBookingsFromFreeTimeAndOpensBlocksThroughTheRegistry)
{
    snapshots->days[kTodayDate] = {appointment("a1", "t-1", "2026-12-22T05:30:00.000Z")};
    std::vector<QString> opened;
    // Stands in for the feature that owns appointments and records the ids it is asked to open.
    registry.addRecordOpener({DeskRecordKind::appointment,
                              [&opened](state::ProviderContainer &, QWidget *, const QString &id) {
                                  opened.push_back(id);
                              }});
    // The registry is a member of the fixture, so the pointer handed to the provider must not
    // delete it.
    container.overrideWithValue(
        deskFeatureRegistryProvider,
        std::shared_ptr<const DeskFeatureRegistry>(&registry, [](const DeskFeatureRegistry *) {}));
    FrontDeskScreen *screen = open(QStringLiteral("/front-desk"));
    FrontDeskDayGrid *grid = screen->dayGrid();
    // Scrolls eight hours down the grid so that the 09:00 block and the 11:02 slot lie in the
    // viewport, where the clicks are sent.
    grid->verticalScrollBar()->setValue(int(8 * 60 * grid->pixelsPerMinute()));
    ui.settle();

    // A click (or a right click) on free time: the menu, then N or W for the column's
    // therapist at the quarter hour.
    struct Case
    {
        Qt::MouseButton button;
        Qt::Key key;
        FrontDeskFlow flow;
    };
    const Case cases[] = {{Qt::LeftButton, Qt::Key_N, FrontDeskFlow::createAppointment},
                          {Qt::RightButton, Qt::Key_W, FrontDeskFlow::walkIn}};
    for (const Case &c : cases) {
        // Each case expects exactly one call, so the one from the case before is dropped.
        calls.clear();
        // Column 1 is the second column, and minute 662 of the day is 11:02; the flow is expected
        // to start at 11:00, the quarter hour it falls in.
        QTest::mouseClick(
            grid->viewport(), c.button, Qt::NoModifier, grid->pointAt(1, 11 * 60 + 2));
        ui.settle();
        EmptySlotMenu *menu = nullptr;
        // The menu from an earlier case may still be a child of the window after closing, so only
        // one that is not closed counts.
        for (EmptySlotMenu *shown : ui.window()->findChildren<EmptySlotMenu *>())
            if (!shown->isClosed())
                menu = shown;
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, c.key);
        ui.settle();
        ui.advanceMs(400);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].flow, c.flow);
        EXPECT_EQ(calls[0].day, kTodayDate);
        EXPECT_EQ(calls[0].therapists, 2);
        // Taken from the grid's own columns, so the check follows whatever order the grid gives
        // its therapists.
        EXPECT_EQ(calls[0].initialTherapistId,
                  std::optional<QString>(grid->columns()[1].therapist.id));
        EXPECT_EQ(calls[0].initialTime, std::optional<QTime>(QTime(11, 0)));
    }

    // A click, or Enter on the focused block, opens the appointment through its opener.
    const int block = grid->blockOf(QStringLiteral("a1"));
    // A negative index means the grid has no block for this id; going on would ask for the
    // rectangle of a block that does not exist.
    ASSERT_GE(block, 0);
    QTest::mouseClick(grid->viewport(),
                      Qt::LeftButton,
                      Qt::NoModifier,
                      grid->blockRect(block).center().toPoint());
    ui.settle();
    EXPECT_EQ(opened, std::vector<QString>({QStringLiteral("a1")}));
    // Sent to the grid and not its viewport, and without choosing a block first: the click above
    // has left the focus on a1.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(FrontDeskScreenTest, JumpToDateOpensAMonthCalendarUnderItsButton)
{
    FrontDeskScreen *screen = open(QStringLiteral("/front-desk"));
    QTest::mouseClick(screen->jumpButton(), Qt::LeftButton);
    ui.settle();
    JumpToDateMenu *menu = screen->jumpMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->width(), JumpToDateMenu::kWidth);
    // The menu's position is in global coordinates, so the button's lower edge is mapped to them
    // before the two are compared.
    EXPECT_GE(menu->geometry().top(),
              screen->jumpButton()->mapToGlobal(QPoint(0, screen->jumpButton()->height())).y());
    // 1 Dey 1405: the anchor's month; 42 cells, the anchor's filled and focused.
    EXPECT_EQ(menu->titleText(), jalaliMonthLabel(kTodayDate));
    // Six weeks of seven days, enough for any month: at most six days before the first, and no
    // more than 31 in the month.
    ASSERT_EQ(menu->cells().size(), 42u);
    EXPECT_TRUE(menu->cellOf(kTodayDate)->hasFocus());
    // Moving between months leaves the anchor; a cell of another month still picks its date.
    QTest::mouseClick(menu->nextMonthButton(), Qt::LeftButton);
    EXPECT_EQ(menu->titleText(), jalaliMonthLabel(addJalaliMonths(kTodayDate, 1)));
    EXPECT_EQ(anchor(), kTodayDate);
    // The menu now shows Bahman, which has 30 days. With at most six days before it, the month
    // ends by cell 36, so the last of the 42 cells belongs to the month after.
    QAbstractButton *last = menu->cells().back();
    // Copied before the click, because picking a date closes the menu and its cells must not be
    // read after that.
    const QString lastName = last->accessibleName();
    QTest::mouseClick(last, Qt::LeftButton);
    ui.settle();
    EXPECT_EQ(screen->jumpMenu(), nullptr);
    EXPECT_EQ(jalaliDayLabelNoYear(anchor()), lastName);
    // The label compared above has no year, so the date is also checked to lie after 21 January.
    EXPECT_GT(anchor(), addJalaliMonths(kTodayDate, 1));
}

TEST_F(FrontDeskScreenTest, TheToolbarWrapsWhenTheWindowIsNarrow)
{
    FrontDeskScreen *screen = open(QStringLiteral("/front-desk"));
    ui.settle();
    // The height at the fixture's own window width, taken as the measure of one row before the
    // window is narrowed.
    const int oneRow = screen->toolbar()->height();
    screen->window()->resize(560, 700);
    ui.settle();
    // The margin asks for a real second row; a few pixels of changed padding would not pass.
    EXPECT_GT(screen->toolbar()->height(), oneRow + 20);
    // Every control shown stays inside the toolbar.
    for (QWidget *control :
         screen->toolbar()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Hidden controls are passed over, since the layout does not keep their geometry up to
        // date. Only direct children are looked at, because their geometry is in the toolbar's own
        // coordinates.
        if (control->isVisible()) {
            EXPECT_TRUE(screen->toolbar()->rect().contains(control->geometry()))
                << control->metaObject()->className();
        }
    }
}

TEST_F(FrontDeskScreenTest, APrintThatCannotOpenItsPageIsShownAsAToast)
{
    PrivatePrintOptions options;
    options.supportFolder = [path = folder.path()] {
        return path;
    };
    options.timers = timers;
    // Reports that the browser did not open, which is the failure this test needs, and keeps a
    // real browser from starting.
    options.openBrowser = [](QUrl) -> QCoro::Task<bool> {
        co_return false;
    };
    container.overrideWithValue(privatePrintServiceProvider,
                                std::make_shared<PrivatePrintService>(options));
    // The print button is disabled without a visible appointment, and click() does nothing on a
    // disabled button.
    snapshots->days[kTodayDate] = {appointment("a1", "t-1", "2026-12-22T05:30:00.000Z")};
    FrontDeskScreen *screen = open(QStringLiteral("/front-desk"));
    screen->printButton()->click();
    // The failure arrives asynchronously, so the test waits for the toast instead of reading the
    // list right after the click.
    ui.waitUntil([this] { return !ui.toasts->errors.empty(); });
    // The whole list is compared, so a second toast for the same failure would fail the test too.
    EXPECT_EQ(ui.toasts->messages(),
              (std::vector<QString>{QString::fromUtf8(PrivatePrintService::kOpenFailedMessage)}));
}

}  // namespace
}  // namespace navira
