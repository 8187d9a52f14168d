/*
 * Puts the whole desktop shell in a window, over a real local database, and checks how it reacts
 * to keys, permissions, database changes and rendered state. Input reaches it in three ways: key
 * events sent to a widget, values set on providers in the container, and a view passed to render.
 * What the shell asks for comes back through hooks and registered quick-create flows, which add to
 * two lists of strings. Permissions and the therapists are held by the test, so it decides when a
 * right changes and when a waiting flow may go on. Work on the database is asynchronous, so
 * results that depend on it are compared after settle.
 */
#include "features/shell/presentation/desktop_shell.h"
#include "core/db/local_database_fixture.h"
#include "core/db/local_database_providers.h"
#include "core/permissions/permission_providers.h"
#include "core/settings/application/desk_settings_providers.h"
#include "core/state/sync_refresh_counter.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/nv_ticker.h"
#include "features/shell/application/quick_create.h"
#include "features/shell/application/sidebar_providers.h"
#include "features/shell/presentation/command_palette_dialog.h"
#include "features/shell/presentation/quick_create_menu.h"
#include "features/shell/presentation/shell_sidebar.h"
#include "features/shell/presentation/shell_status.h"
#include "features/shell/presentation/shell_widgets.h"
#include "features/shell/presentation/shortcuts_help_dialog.h"
#include "foundation/time/manual_timer_source.h"
#include "shell_frame_rows.h"
#include "support/screen/desk_screen_fixture.h"

#include <QCoroFuture>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPromise>
#include <QTest>

namespace navira {
namespace {

using namespace navira::testing;
using Snapshot = state::AsyncValue<OperatorPermissionSnapshot>;

// The acting person's permissions as the test sets them.
const state::NotifierProvider<state::StateController<Snapshot>> shellTestPermissionsProvider{
    "shellTestPermissionsProvider", [](state::Ref &) {
        // Begins as loaded data without rights, not as loading; grant puts another snapshot in its
        // place.
        return std::make_unique<state::StateController<Snapshot>>(Snapshot::data({}));
    }};

// A flow's therapists arrive when the test says so.
struct PendingTherapists
{
    PendingTherapists() { promise.start(); }
    void release() { promise.finish(); }

    QPromise<void> promise;
    QuickCreateTherapists therapists{{QStringLiteral("t1"), QStringLiteral("دکتر مرادی")}};
};

// Takes the pointer by value so that the coroutine keeps the promise alive while it is suspended.
// If the promise is already finished, it runs straight through.
QCoro::Task<QuickCreateTherapists> waitForTherapists(std::shared_ptr<PendingTherapists> pending)
{
    co_await pending->promise.future();
    co_return pending->therapists;
}

class DesktopShellTest : public db::LocalDatabaseFixture
{
protected:
    void SetUp() override
    {
        // All overrides are made before the database provider is read at the end, since that read
        // builds the database from them.
        container.overrideWithValue(db::localDatabaseEnvironmentProvider, environment());
        container.overrideWithValue(clockProvider,
                                    std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock));
        // The shell's timers come from the screen fixture's manual source, so they do not run on
        // real time. The empty owner leaves the object to the fixture.
        container.overrideWithValue(
            timerSourceProvider, std::shared_ptr<TimerSource>(std::shared_ptr<void>(), &ui.timers));
        container.overrideWithValue(
            deskSettingsStoreProvider,
            std::make_shared<const DeskSettingsStore>([path = folder.path()] { return path; }));
        // Watches instead of reading once, so a later grant reaches everything that depends on the
        // permissions.
        container.overrideWith(operatorPermissionsProvider, [](state::Ref &ref) {
            return ref.watch(shellTestPermissionsProvider);
        });
        // The flows as the features that own them add them to the registry.
        auto registry = std::make_shared<DeskFeatureRegistry>();
        // Each flow only records that it ran. The registry knows flows by name, so the intent is
        // turned into its name here.
        const auto add = [&registry](QuickCreateIntent intent, auto start) {
            registry->addQuickCreate({quickCreateIntentName(intent), std::move(start)});
        };
        // Recording the number of therapists shows that the flow received the list and did not
        // start ahead of it.
        add(QuickCreateIntent::appointment, [this](const DeskQuickCreateStart &start) {
            flows << QStringLiteral("appointment %1").arg(start.therapists.size());
        });
        add(QuickCreateIntent::walkIn,
            [this](const DeskQuickCreateStart &) { flows << QStringLiteral("walk-in"); });
        add(QuickCreateIntent::blockTime,
            [this](const DeskQuickCreateStart &) { flows << QStringLiteral("block"); });
        // A day note is expected to start without therapists; if it were given some, a "?" would
        // appear in the list.
        add(QuickCreateIntent::dayNote, [this](const DeskQuickCreateStart &start) {
            flows << (start.therapists.empty() ? QStringLiteral("note") : QStringLiteral("?"));
        });
        container.overrideWithValue(deskFeatureRegistryProvider,
                                    std::shared_ptr<const DeskFeatureRegistry>(registry));
        // Reads pending when the source is called and passes a copy of the pointer to the
        // coroutine.
        container.overrideWithValue(
            quickCreateTherapistsProvider,
            QuickCreateTherapistSource([this] { return waitForTherapists(pending); }));
        database = container.read(db::localDatabaseProvider);
        await(database->write([](sql::Connection &c) {
            insertPaletteConnection(c, kPaletteClinic, QStringLiteral("کلینیک آوا"), true);
            return 0;
        }));
        // Tests start with all rights and narrow them where needed.
        grant({"*"});
    }
    void TearDown() override
    {
        // Cleared first, as closing the window ends the shell. The database is closed last, when
        // no widget can read from it any more.
        shell = nullptr;
        ui.closeWindow();
        await(database->close());
    }
    // Replaces the rights held so far; it does not add to them. After grant({"patient.read"})
    // nothing of an earlier "*" is left.
    void grant(std::initializer_list<const char *> keys)
    {
        PermissionSet set;
        for (const char *key : keys)
            set.insert(QString::fromLatin1(key));
        container.notifier(shellTestPermissionsProvider).setState(Snapshot::data({set, true}));
    }
    // Can be called again in the same test once the earlier shell is gone; shell and field then
    // point to the new ones. The page holds a text field, so that tests can put the focus inside
    // or outside an editable widget.
    DesktopShell *build(const QString &path = QStringLiteral("/front-desk"))
    {
        DesktopShellHooks hooks;
        hooks.go = [this](const QString &location) {
            went << location;
        };
        hooks.lock = [this] {
            went << QStringLiteral("lock");
        };
        hooks.syncNow = [this] {
            went << QStringLiteral("sync");
        };
        auto *page = new QWidget;
        field = new QLineEdit(page);
        shell = new DesktopShell(container, hooks, page, path);
        // Gives the shell a default view before it is shown; later renders replace one part of it
        // and carry over the other.
        shell->render({});
        ui.show(shell, {1200, 760});
        settle();
        return shell;
    }
    // Lets every pending read of the mirror finish and its listeners run.
    void settle()
    {
        ui.settle([this] { await(database->read([](sql::Connection &) { return 0; })); });
    }
    // Builds the event by hand because the tests need what a simulated click of a key hides: the
    // exact text, the repeat flag and whether the event was accepted. It is sent synchronously, so
    // the result is known on return. True means a widget consumed the key.
    bool press(QWidget *target,
               int key,
               const QString &text,
               Qt::KeyboardModifiers mods = {},
               bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, mods, text, repeat);
        QCoreApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    bool paletteOpen() const
    {
        // Without an overlay host nothing has been opened yet, which counts as closed.
        const DeskOverlayHost *host = DeskOverlayHost::find(shell);
        if (!host)
            return false;
        for (DeskOverlayRoute *route : host->openRoutes())
            if (qobject_cast<CommandPaletteDialog *>(route->page()))
                return true;
        return false;
    }

    DeskScreenFixture ui;
    state::ProviderContainer container;
    std::shared_ptr<db::LocalDatabase> database;
    std::shared_ptr<PendingTherapists> pending = std::make_shared<PendingTherapists>();
    DesktopShell *shell = nullptr;
    QLineEdit *field = nullptr;
    QStringList went;
    QStringList flows;
};

TEST_F(DesktopShellTest, CtrlKOpensThePaletteAlsoInsideATextField)
{
    build();
    field->setFocus();
    QCoreApplication::processEvents();
    // The rest of the test says nothing unless the field really has the focus, so this is settled
    // first.
    ASSERT_TRUE(DesktopShell::editableHasFocus());
    // Single keys type into the field and open nothing.
    press(field, Qt::Key_Slash, QStringLiteral("/"));
    press(field, Qt::Key_B, QStringLiteral("b"));
    press(field, Qt::Key_Question, QStringLiteral("?"), Qt::ShiftModifier);
    EXPECT_EQ(field->text(), QStringLiteral("/b?"));
    EXPECT_EQ(ui.openOverlays(), 0);
    // Ctrl+K carries the control character 0x0B as its text. The shell must take the key before
    // the field does, so the field's content stays "/b?".
    EXPECT_TRUE(press(field, Qt::Key_K, QString(QChar(0x0b)), Qt::ControlModifier));
    EXPECT_TRUE(paletteOpen());
    EXPECT_EQ(field->text(), QStringLiteral("/b?"));
}

TEST_F(DesktopShellTest, SingleKeysOutsideTextFields)
{
    build();
    shell->setFocus();
    // "؟" of the Persian layout opens the help.
    EXPECT_TRUE(press(shell, 0x061F, QStringLiteral("؟"), Qt::ShiftModifier));
    EXPECT_EQ(ui.openOverlays(), 1);
    EXPECT_FALSE(paletteOpen());
    // The help has to be gone before the next key, since the shell ignores its keys while a dialog
    // is open. Moving the frame time on lets the closing run to its end.
    closeAllDeskOverlays(shell);
    ui.frames.advance(1000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(press(shell, Qt::Key_Slash, QStringLiteral("/")));
    EXPECT_TRUE(paletteOpen());
}

TEST_F(DesktopShellTest, WithADialogOpenTheShellKeysDoNothing)
{
    build();
    shell->openShortcutsHelp();
    ASSERT_EQ(ui.openOverlays(), 1);
    // Sends the keys where a user's would arrive, in the dialog if it took the focus, and
    // otherwise straight to the shell.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : shell;
    // N is a good probe because the day note waits for nothing: if the key got through, the flow
    // would be recorded.
    press(focus, Qt::Key_N, QStringLiteral("n"));
    press(focus, Qt::Key_K, QString(QChar(0x0b)), Qt::ControlModifier);
    settle();
    EXPECT_TRUE(flows.isEmpty());
    EXPECT_FALSE(paletteOpen());
}

TEST_F(DesktopShellTest, QuickCreateKeysStartOnceAndAreConsumedWhenDisabled)
{
    build();
    shell->setFocus();
    // Held down: the repeats are not acted on.
    EXPECT_TRUE(press(shell, Qt::Key_B, QStringLiteral("b")));
    EXPECT_FALSE(press(shell, Qt::Key_B, QStringLiteral("b"), {}, true));
    // The day note opens at once; the appointment waits for today's therapists.
    EXPECT_TRUE(press(shell, Qt::Key_N, QStringLiteral("n")));
    // The appointment was asked for first but is still waiting, so the note stands alone. After
    // the release it follows in second place.
    EXPECT_EQ(flows, QStringList({"note"}));
    pending->release();
    settle();
    EXPECT_EQ(flows, QStringList({"note", "appointment 1"}));

    // Without the right to create appointments B is still consumed and nothing opens.
    flows.clear();
    grant({"appointment.read", "day_note.create"});
    // The therapists have already been released, so a flow started by mistake would show up after
    // settle and not hang unseen.
    EXPECT_TRUE(press(shell, Qt::Key_B, QStringLiteral("b")));
    // With Ctrl held it is a different key combination, which the shell leaves to others.
    EXPECT_FALSE(press(shell, Qt::Key_B, QStringLiteral("b"), Qt::ControlModifier));
    settle();
    EXPECT_TRUE(flows.isEmpty());
}

TEST_F(DesktopShellTest, AFlowWhoseCallerIsGoneOpensNothing)
{
    build();
    // Block time waits for the therapists too, so the flow is suspended at the moment its shell is
    // deleted.
    runQuickCreate(shell, container, QuickCreateIntent::blockTime);
    delete shell;
    shell = nullptr;
    // The flow wakes up with its caller gone. It has to notice this and stop before the start
    // function runs.
    pending->release();
    settle();
    EXPECT_TRUE(flows.isEmpty());
    // TearDown then has a living shell to close.
    build();
}

TEST_F(DesktopShellTest, QuickCreateMenuFollowsThePermissions)
{
    build();
    QuickCreateMenu *menu = shell->quickCreateMenu();
    // One entry for each of the four intents. The menu is read right after each grant without
    // settle, so it has to follow the permissions at once.
    EXPECT_EQ(menu->entries().size(), 4U);
    EXPECT_TRUE(menu->isVisibleTo(shell));
    // Without the schedule only the day note can be offered.
    grant({"patient.read", "day_note.create"});
    ASSERT_EQ(menu->entries().size(), 1U);
    EXPECT_EQ(menu->entries()[0].intent, QuickCreateIntent::dayNote);
    grant({"patient.read"});
    EXPECT_TRUE(menu->entries().empty());
    EXPECT_FALSE(menu->isVisibleTo(shell));
    // The keys then do nothing, though they are consumed.
    shell->setFocus();
    // All four quick-create keys are tried, because each must be swallowed even though the menu
    // offers nothing.
    for (auto [key, text] :
         {std::pair{Qt::Key_B, "b"}, {Qt::Key_W, "w"}, {Qt::Key_X, "x"}, {Qt::Key_N, "n"}})
        EXPECT_TRUE(press(shell, key, QString::fromLatin1(text)));
    // Lets a flow that was wrongly started run to its record, so the empty list is real proof.
    pending->release();
    settle();
    EXPECT_TRUE(flows.isEmpty());
    grant({"appointment.create", "patient.create"});
    ASSERT_EQ(menu->entries().size(), 2U);
    menu->toggleMenu();
    ASSERT_TRUE(menu->panel());
    ASSERT_EQ(menu->panel()->rows().size(), 2U);
    // The second of the two rows is the walk-in, as the recorded flow shows.
    menu->panel()->rows()[1]->click();
    settle();
    EXPECT_EQ(flows, QStringList({"walk-in"}));
}

TEST_F(DesktopShellTest, SidebarAndAttentionReadTheWatchedQueries)
{
    // Written before the shell is built, so the first load already finds them. One resolved
    // conflict and one queued action are included to show that they are not counted.
    await(database->write([](sql::Connection &c) {
        insertShellGrant(c,
                         QStringLiteral("user-1"),
                         QStringLiteral(" مینا کریمی "),
                         QStringLiteral("OWNER"),
                         true);
        for (int i = 0; i < 4; ++i)
            insertShellConflict(c, QStringLiteral("open-%1").arg(i), QStringLiteral("open"));
        insertShellConflict(c, QStringLiteral("done"), QStringLiteral("resolved"));
        for (int i = 0; i < 7; ++i)
            insertShellOutboxAction(
                c, QStringLiteral("rejected-%1").arg(i), QStringLiteral("rejected"));
        insertShellOutboxAction(c, QStringLiteral("queued"), QStringLiteral("queued"));
        return 0;
    }));
    build(QStringLiteral("/conflicts"));
    ShellSidebar *sidebar = shell->sidebar();
    EXPECT_EQ(sidebar->shownLocation(),
              (ShellClinicLocation{QStringLiteral("کلینیک آوا"), QStringLiteral("شعبهٔ مرکزی")}));
    // The spaces around the stored name are trimmed.
    EXPECT_EQ(sidebar->shownUserName(), QStringLiteral("مینا کریمی"));
    // The text compared with is the fallback role, which the next test sees when no connection is
    // active. It must give way to the role of the grant.
    EXPECT_NE(sidebar->shownRole(), QStringLiteral("اپراتور"));
    std::optional<QString> badge;
    for (SidebarNavItem *item : sidebar->navItems()) {
        // Checks both directions: the item of the current path is selected and the others are not.
        EXPECT_EQ(item->isSelected(), item->data().route == QStringLiteral("/conflicts"));
        if (item->data().route == QStringLiteral("/conflicts"))
            badge = item->data().badge;
    }
    EXPECT_EQ(badge, QStringLiteral("۴"));
    OutboxAttention *attention = shell->outboxAttention();
    // 4 open conflicts and 7 rejected actions make 11. The badge stops at 9+, while the tooltip
    // gives the full number.
    EXPECT_EQ(attention->count(), 11);
    EXPECT_EQ(attention->button()->badge(), QStringLiteral("۹+"));
    EXPECT_EQ(attention->button()->toolTip(), QStringLiteral("۱۱ مورد نیازمند بررسی"));

    // A change of a watched table is seen without polling.
    await(database->write([](sql::Connection &c) {
        // Afterwards the queued action is still there, so the button disappearing shows again that
        // waiting alone needs no attention.
        c.execute("UPDATE sync_conflicts SET status = 'resolved' WHERE id LIKE 'open-%'");
        c.execute("DELETE FROM sync_outbox WHERE status = 'rejected'");
        return 0;
    }));
    settle();
    EXPECT_FALSE(attention->isVisibleTo(shell));
    for (SidebarNavItem *item : sidebar->navItems())
        EXPECT_EQ(item->data().badge, std::nullopt);

    // So is a raise of the sync refresh counter.
    const auto loadsBefore = container.notifier(sidebarMetaProvider).generation();
    raiseSyncRefresh(container);
    settle();
    // Exactly one more load: a raise must not be missed, nor set off several reloads.
    EXPECT_EQ(container.notifier(sidebarMetaProvider).generation(), loadsBefore + 1);
    EXPECT_FALSE(container.read(sidebarMetaProvider).isLoading());

    // The lock button and the user menu's lock both call the lock.
    sidebar->lockButton()->click();
    sidebar->toggleUserMenu();
    ASSERT_TRUE(sidebar->userMenu());
    sidebar->userMenu()->lockRow()->click();
    EXPECT_EQ(went, QStringList({"lock", "lock"}));
}

TEST_F(DesktopShellTest, HeaderWithoutAConnectionShowsTheSetUpOrTheUnsetNames)
{
    await(database->write([](sql::Connection &c) {
        // The connection stays in the table but is no longer active, so the header has to treat it
        // as absent.
        c.execute("UPDATE clinic_connections SET is_active = 0");
        return 0;
    }));
    build();
    ShellSidebar *sidebar = shell->sidebar();
    EXPECT_EQ(sidebar->shownLocation(), ShellClinicLocation::unset());
    EXPECT_EQ(sidebar->shownRole(), QStringLiteral("اپراتور"));
    // Now the names can come from the workstation's setup and from the signed-in user, which stand
    // in while the database has no active connection.
    LockState lock;
    lock.setup = WorkstationSetup{QStringLiteral("c"),
                                  QStringLiteral("کلینیک مهر"),
                                  QStringLiteral("l"),
                                  QStringLiteral("شعبه غرب"),
                                  {},
                                  {}};
    lock.signedInUser = SignedInUser{QStringLiteral("user-9"), {}, QStringLiteral("نادر"), 0};
    // Replaces only the lock part and passes the current sync part on unchanged.
    shell->render({lock, shell->view()->sync});
    EXPECT_EQ(sidebar->shownLocation(),
              (ShellClinicLocation{QStringLiteral("کلینیک مهر"), QStringLiteral("شعبه غرب")}));
    EXPECT_EQ(sidebar->shownUserName(), QStringLiteral("نادر"));
}

TEST_F(DesktopShellTest, ThemeItemSwitchesAndSwitchesBack)
{
    build();
    ShellSidebar *sidebar = shell->sidebar();
    for (DeskThemeMode expected : {DeskThemeMode::dark, DeskThemeMode::light}) {
        // The menu has to be opened anew in each round, because choosing the theme row closes it.
        // If it stayed open, this toggle would close it and the assertion would fail.
        sidebar->toggleUserMenu();
        ASSERT_TRUE(sidebar->userMenu());
        sidebar->userMenu()->themeRow()->click();
        settle();
        EXPECT_EQ(container.read(deskSettingsProvider).themeMode, expected);
    }
    sidebar->toggleUserMenu();
    // With the light theme active again, the row names the dark mode, the one a click would switch
    // to.
    EXPECT_EQ(sidebar->userMenu()->themeRow()->label(), QStringLiteral("حالت تاریک"));
}

TEST_F(DesktopShellTest, StripBannersAndStatusButtons)
{
    build();
    SyncSnapshot snapshot;
    snapshot.state = DeskSyncState::offline;
    snapshot.pendingCount = 3;
    // Measured from the fixture's clock, the same one used for the tooltip, so the age does not
    // depend on the real time.
    snapshot.lastSuccessfulSyncAt = clock.now() - std::chrono::minutes(5);
    shell->render({shell->view()->lock, snapshot});
    EXPECT_EQ(shell->syncStrip()->label(), QStringLiteral("آفلاین — ۳ تغییر محلی"));
    EXPECT_TRUE(shell->syncStrip()->age().has_value());
    EXPECT_EQ(shell->syncStrip()->pill()->toolTip(), snapshot.healthDetail(clock.now()));
    EXPECT_TRUE(shell->offlineBanner()->isVisibleTo(shell));
    EXPECT_EQ(
        shell->offlineBanner()->text(),
        QStringLiteral("آفلاین — ۳ تغییر روی دستگاه ذخیره شد و پس از اتصال همگام می\u200Cشود."));
    // In the conflict state no age shows, even after a successful sync.
    snapshot.state = DeskSyncState::conflict;
    snapshot.openConflictCount = 2;
    shell->render({shell->view()->lock, snapshot});
    EXPECT_EQ(shell->syncStrip()->age(), std::nullopt);
    EXPECT_FALSE(shell->offlineBanner()->isVisibleTo(shell));
    shell->syncStrip()->syncButton()->click();
    shell->shiftCloseoutButton()->button()->click();
    // The strip's button calls the sync hook, while the close-out button goes through navigation
    // with a path.
    EXPECT_EQ(went, QStringList({"sync", "/shift-closeout"}));
    // The shift close-out page is a payments page: without payments there is no button.
    grant({"appointment.read"});
    EXPECT_FALSE(shell->shiftCloseoutButton()->isVisibleTo(shell));
    EXPECT_FALSE(shell->rebuiltBanner()->isVisibleTo(shell));
}

// The sync chip in every state reads at WCAG AA on its pill, in either theme and after a live
// switch from the other one (the chip kept the colours of the theme it was made in).
TEST_F(DesktopShellTest, TheSyncChipReadsInEitherThemeAndAfterALiveSwitch)
{
    // Two themes, each with and without a switch, and six states give 24 combinations.
    for (const bool dark : {false, true}) {
        for (const bool switched : {false, true}) {
            // For a switched run the shell is built in the opposite theme. With dark and switched
            // both true it starts light and is measured dark.
            AppTheme::apply((switched ? !dark : dark) ? AppTheme::dark() : AppTheme::light());
            build();
            for (const DeskSyncState state : {DeskSyncState::offline,
                                              DeskSyncState::failed,
                                              DeskSyncState::stale,
                                              DeskSyncState::conflict,
                                              DeskSyncState::synced,
                                              DeskSyncState::pending}) {
                SyncSnapshot snapshot;
                snapshot.state = state;
                snapshot.pendingCount = 3;
                snapshot.openConflictCount = 1;
                snapshot.lastSuccessfulSyncAt = clock.now() - std::chrono::minutes(5);
                // The previous state left the theme under test active, so it is turned back before
                // this state is rendered. Only then does the switch below happen with this state
                // on show.
                if (switched)
                    AppTheme::apply((!dark) ? AppTheme::dark() : AppTheme::light());
                shell->render({shell->view()->lock, snapshot});
                if (switched) {
                    AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
                    // The colours are read after the events of the theme change have been handled.
                    QCoreApplication::processEvents();
                }
                const SyncVisual &visual = shell->syncStrip()->visual();
                // The pill's background may let the surface show through, so the two are blended
                // first and the contrast is measured against the colour that is seen.
                const QColor behind
                    = deskColorOver(visual.background, DeskColors::forDarkMode(dark).deskSurface());
                EXPECT_GE(deskContrastRatio(visual.text, behind), kDeskTextContrast)
                    << (dark ? "dark" : "light") << (switched ? " switched" : "") << " state "
                    << int(state) << " " << visual.text.name().toStdString() << " on "
                    << behind.name().toStdString();
            }
            // Closes this shell before the next combination builds its own.
            shell = nullptr;
            ui.closeWindow();
        }
    }
    // The theme belongs to the whole application and would otherwise stay dark for the tests that
    // follow.
    AppTheme::apply(AppTheme::light());
}

TEST_F(DesktopShellTest, RebuiltBannerShowsLostChangesUntilAcknowledged)
{
    // Writes the marker as a rebuild of the local database leaves it, replacing an earlier one.
    // The file is closed when the lambda returns, so the shell finds it complete.
    const auto writeMarker = [this](qint64 lost) {
        QFile file(folder.filePath(QString::fromLatin1(db::LocalMirrorRebuild::kMarkerFileName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("{\"at\":\"2026-06-01T10:00:00Z\",\"pending_count_lost\":%1}")
                       .arg(lost)
                       .toUtf8());
    };
    // A marker alone is not enough: with 0 lost changes there is nothing to tell the user.
    writeMarker(0);
    build();
    EXPECT_FALSE(shell->rebuiltBanner()->isVisibleTo(shell));
    delete shell;
    shell = nullptr;
    writeMarker(2);
    // The provider keeps what it read from the first marker. Without this the second shell would
    // still see 0.
    container.invalidate(db::localMirrorRebuildProvider);
    build();
    ASSERT_TRUE(shell->rebuiltBanner()->isVisibleTo(shell));
    // The space in front makes sure that the number is 2 and not a longer one ending in 2.
    EXPECT_TRUE(shell->rebuiltBanner()->text().contains(QStringLiteral(" ۲ تغییر")));
    // Acknowledging hides the banner and also removes the marker file, so a later start has
    // nothing left to report.
    shell->rebuiltBanner()->acknowledgeButton()->click();
    EXPECT_FALSE(shell->rebuiltBanner()->isVisibleTo(shell));
    EXPECT_FALSE(exists(db::LocalMirrorRebuild::kMarkerFileName));
}

}  // namespace
}  // namespace navira
