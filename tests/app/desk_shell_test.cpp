/*
 * Runs the desk's root view with its real providers and pages, and checks what the window shows
 * across unlock, page changes, the idle lock, a PIN change and sign-out. The provider container is
 * the shared state: tests act on widgets, the router or the lock controller, and the root view
 * follows by swapping the lock screen and the shell. Each test calls prepareWorkstation(),
 * openDesk() and unlock() in that order, because the lock controller decides its first phase from
 * what is already stored. Timers and animation frames move by hand, so work that finishes later is
 * waited for with settle() or waitUntil().
 */
#include "app/desk_lock_binding.h"
#include "app/desk_root_view.h"
#include "core/config/secret_store.h"
#include "core/db/local_database_providers.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/forms/desk_form.h"
#include "core/navigation/router_providers.h"
#include "core/network/api_client_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/session/secret_hasher.h"
#include "core/session/session_providers.h"
#include "core/session/session_records.h"
#include "core/session/session_texts.h"
#include "core/settings/application/desk_settings_providers.h"
#include "core/sync/outbox_providers.h"
#include "core/sync/outbox_repository.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/theme/app_theme.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/nv_ticker.h"
#include "features/auth/application/lock_controller_providers.h"
#include "features/auth/lock_controller_fixture.h"
#include "features/patients/presentation/patients_screen.h"
#include "features/settings/presentation/change_pin_dialog.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/shell/presentation/command_palette_dialog.h"
#include "features/shell/presentation/shell_sidebar.h"
#include "foundation/time/manual_timer_source.h"
#include "support/database/temp_folder.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace navira::app {
namespace {

using testing::waitForTask;

// Stored as a hash by prepareWorkstation() and given in clear by unlock(). It must differ from
// 111111 and 000000, which the lockout test enters as wrong PINs.
constexpr const char *kShellPin = "482913";
// Written over the stored display name, then expected in the sidebar and on the settings page, so
// both are shown to read the stored actor.
const QString kActorName = QStringLiteral("مدیر آوا");

// The desk as start-up builds it: the features' routes and set-ups, the one lock controller, the
// sync controller and the shell's hooks, over the demo clinic on 127.0.0.1. The workstation is
// set up and its owner's grants captured as a bootstrap leaves them; the start-up sync
// coordinator is left out (its runs are tested on their own).
class DeskShellTest : public ::testing::Test
{
protected:
    // Puts the overrides in place before a test reads the database or the lock controller from the
    // container. An override added after those reads could leave them built on the real platform,
    // clock or server address.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Sends lookups of the user's data folder to a temporary directory, so a run does not
        // touch the data of whoever starts the tests.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        // Started before the API settings below take their base address from it.
        ASSERT_TRUE(server.start());
        clinic = std::make_unique<test::FakeClinic>(server);
        AppTheme::apply(AppTheme::light());
        // These two sources are process-wide pointers to members of this fixture, which is why
        // TearDown() sets them back to null. The timer source also goes into the container below,
        // so one timers.advance() drives both routes to it.
        setDeskTimerSource(&timers);
        setNvTickerSource(&frames);

        container.overrideWithValue(platformChannelsProvider, &channels);
        container.overrideWithValue(
            apiClientSettingsProvider,
            ApiClientSettings{QUrl(QString::fromStdString(server.baseUrl() + "/v1")),
                              QByteArrayLiteral("2.0.0+8"),
                              QStringLiteral("desk-test")});
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
        // The aliasing constructor with an empty owner gives a shared_ptr that points at the
        // member without owning it. Dropping the last copy deletes nothing, so timers has to
        // outlive the container.
        container.overrideWithValue(timerSourceProvider,
                                    std::shared_ptr<TimerSource>(std::shared_ptr<void>(), &timers));
        container.overrideWithValue(
            deskSettingsStoreProvider,
            std::make_shared<const DeskSettingsStore>([path = folder.path()] { return path; }));
        // The database gets the fake secret storage, the temporary folder and the manual clock.
        // The settings store above uses the same folder.
        db::LocalDatabaseEnvironment environment;
        environment.secureStorage = createSecretStore(channels);
        environment.supportFolder = [path = folder.path()] {
            return path;
        };
        environment.clock = clock;
        container.overrideWithValue(db::localDatabaseEnvironmentProvider, environment);
        // Registration comes first, because the provider set-ups and the route list are both taken
        // from this registry.
        registerDeskFeatures(features);
        features.setUpProviders(container);
        container.overrideWithValue(deskRouteListProvider, features.routes());
    }

    // Goes from the widgets inward: overlays, root view, sync controller, database, global
    // sources, server. Each is ended while the things it may still use are alive.
    void TearDown() override
    {
        // A test that stopped before openDesk() has no root view. The later steps cope with that,
        // since settle() does not use root and deleting null does nothing.
        if (root)
            closeAllDeskOverlays(root);
        settle();
        // Deleted by hand although window is its parent, so that it goes before the database is
        // closed. A deleted child leaves its parent's list, so the window does not delete it
        // again.
        delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Asking isCreated() first keeps the teardown from building a sync controller, or below a
        // database, just to shut it down.
        if (container.isCreated(syncControllerProvider))
            container.notifier(syncControllerProvider).dispose();
        if (container.isCreated(db::localDatabaseProvider))
            waitForTask(container.read(db::localDatabaseProvider)->close());
        setDeskTimerSource(nullptr);
        setNvTickerSource(nullptr);
        server.stop();
    }

    // The workstation set up for the demo clinic with `pin`, its owner acting with `permissions`.
    void prepareWorkstation(const QStringList &permissions)
    {
        // The ids come from the running fake clinic, so the stored setup names a clinic, location
        // and person that the server knows.
        const QString clinicId = QString::fromStdString(clinic->clinicId());
        const QString userId = QString::fromStdString(clinic->administrator().userId);
        const WorkstationSetup setup{
            clinicId,
            QStringLiteral("Ava"),
            QString::fromStdString(clinic->locationId(0)),
            QStringLiteral("North"),
            waitForTask(SecretHasher().hash(QString::fromLatin1(kShellPin))),
            userId};
        waitForTask(SessionRecordStore(createSecretStore(channels)).writeSetup(setup));
        // One hour after the manual clock, in UTC: microseconds / 1000 gives milliseconds, and
        // 3,600,000 ms are added. With the clock at 10:00:00 the text ends in T11:00:00Z.
        const QString expires = QDateTime::fromMSecsSinceEpoch(
                                    clock->now().micros() / 1000 + 3'600'000, QTimeZone::utc())
                                    .toString(Qt::ISODate);
        // The template supplies the outer quotes and join() the inner ones: appointment.read and
        // patient.read become ["appointment.read","patient.read"]. An empty list would give one
        // empty name, not an empty array.
        const QString snapshot
            = QStringLiteral(R"({"user_id":"%1","role":"owner","permissions":)"
                             R"(["%2"],"token_version":1,)"
                             R"("scope_version":"s1","expires_at":"%3"})")
                  .arg(userId, permissions.join(QStringLiteral("\",\"")), expires);
        // The same snapshot goes into the connection row here and into the actor's grants below,
        // so the two agree on role, permissions and expiry.
        const auto database = container.read(db::localDatabaseProvider);
        waitForTask(database->write([clinicId, userId, snapshot](sql::Connection &c) {
            testing::insertTestConnection(c, clinicId, userId, snapshot);
        }));
        waitForTask(container.read(deskActorRepositoryProvider)
                        ->captureGrants(clinicId, snapshot, QStringLiteral("owner"), userId));
        // Has no WHERE and so renames each row there is. It must follow captureGrants(), since
        // before that there is no row of this person to rename.
        waitForTask(database->write([](sql::Connection &c) {
            c.execute("UPDATE desk_actor_grants SET display_name = ?", kActorName);
        }));
    }

    // The root view wired as start-up wires it, locked on the lock screen.
    void openDesk()
    {
        window.resize(1200, 800);
        DeskRootView::Deps deps;
        // The root view keeps working with this container, so it has to be deleted before the
        // container is; TearDown() sees to that.
        deps.container = &container;
        deps.makePage = [this](const router::RouteMatch &match, QWidget *parent) -> QWidget * {
            return features.makePage(DeskRouteContext{container, match, parent});
        };
        deps.shell = deskShellHooks(container, &window);
        DeskLockEvents events = deskLockEvents(container, &window);
        events.lockOrUnlock = nullptr;
        root = new DeskRootView(std::move(deps), std::move(events), &window);
        root->resize(window.size());
        // Shown before the tests begin, because a widget in a hidden window cannot become the
        // focus widget that they look at.
        window.show();
        bindDeskLock(*root, container);
        // The controller reads the stored setup as a task. Waiting for its decision, and then for
        // the actor to resolve, keeps a test from looking at a half-started desk.
        waitForTask(lockController().startupDecided());
        waitUntil([&] { return container.read(activeDeskActorProvider).resolved; });
        settle();
    }

    LockController &lockController() { return container.notifier(lockControllerProvider); }

    // Enters the right PIN through the controller, not the lock screen's field. The wait needs at
    // least one sidebar entry, so the permissions given to prepareWorkstation() must open some
    // page.
    void unlock()
    {
        waitForTask(lockController().verifyPinForOnlineUser(QString::fromLatin1(kShellPin)));
        // The desk actor follows the unlock through the database.
        waitUntil([&] { return root->shell() && !root->shell()->sidebar()->navItems().empty(); });
        settle();
    }

    // Lets queued work, finished tasks and entrances run out.
    void settle()
    {
        // Three rounds, because a frame can queue work and that work can start another animation.
        // The ticker moves 1500 in all; timers is not touched, so settling cannot bring the idle
        // lock nearer.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            frames.advance(500);
        }
        // processEvents() leaves deleteLater() requests pending here, so they are delivered
        // explicitly. Tests rely on this when they check that a page or shell is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Turns the event loop until done() holds, then fails if it still does not. It must return
    // void, as ASSERT_TRUE needs, and done() should have no side effects because it is called
    // again after the loop.
    template<typename Done>
    void waitUntil(Done done)
    {
        // The bound is on turns, not time: processEvents() returns early when nothing is pending,
        // and 20000 turns of up to 5 ms make about 100 seconds at most. A condition that already
        // holds costs no turn.
        for (int turn = 0; turn < 20000 && !done(); ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            frames.advance(16);
        }
        ASSERT_TRUE(done());
    }

    QString path() const { return root->router().currentLocation().path(); }

    // Gives an empty list both when no overlay host exists yet and when the host has nothing open,
    // so callers need not tell the two apart.
    std::vector<DeskOverlayRoute *> openRoutes() const
    {
        const DeskOverlayHost *host = DeskOverlayHost::find(root);
        return host ? host->openRoutes() : std::vector<DeskOverlayRoute *>{};
    }
    // Looks at the last opened route and casts its page. Null means nothing is open or something
    // else is on top, so a non-null result proves both the type and the position.
    template<typename Page>
    Page *topPage() const
    {
        const auto routes = openRoutes();
        return routes.empty() ? nullptr : qobject_cast<Page *>(routes.back()->page());
    }

    // Needs an unlocked desk, as it goes through the shell. A null result means the sidebar has no
    // entry for that route. Look entries up again after a page change, since the old ones may have
    // been replaced.
    SidebarNavItem *navItem(const char *route) const
    {
        for (SidebarNavItem *item : root->shell()->sidebar()->navItems())
            if (item->data().route == QLatin1String(route))
                return item;
        return nullptr;
    }

    // The order of the members matters, as they are destroyed from the bottom up: the window and
    // container go before the timers, clock, server and channels they use, and the temporary
    // folders go last.
    QTemporaryDir home;
    testing::TempFolder folder;
    platform::PlatformChannels channels;
    platform::testing::PlatformFakes fakes{channels};
    test::FakeClinicServer server;
    std::unique_ptr<test::FakeClinic> clinic;
    // Starts at the real time but then stands still until a test moves it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(SystemClock().now());
    ManualTimerSource timers{*clock};
    ManualTickerSource frames;
    DeskFeatureRegistry features;
    state::ProviderContainer container;
    QWidget window;
    // Null until openDesk() runs; TearDown() uses that to tell whether there is a desk to close.
    DeskRootView *root = nullptr;
};

TEST_F(DeskShellTest, UnlockedPagesShareOneShellAndLockingLeavesIt)
{
    // appointment.read opens the front desk and patient.read the patients page, so the test has
    // two pages to move between.
    prepareWorkstation({QStringLiteral("appointment.read"), QStringLiteral("patient.read")});
    openDesk();
    EXPECT_EQ(path(), QStringLiteral("/lock"));
    EXPECT_EQ(root->shell(), nullptr);
    EXPECT_EQ(root->page(), root->lockScreen());

    unlock();
    EXPECT_EQ(path(), QStringLiteral("/front-desk"));
    // A QPointer turns null when its object is deleted. It serves twice: to show that a page
    // change keeps the same shell, and that locking destroys it.
    QPointer<DesktopShell> shell = root->shell();
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->path(), QStringLiteral("/front-desk"));
    EXPECT_EQ(root->page(), shell->page());
    EXPECT_TRUE(shell->isAncestorOf(root->page()));
    EXPECT_EQ(root->lockScreen(), nullptr);
    EXPECT_EQ(shell->sidebar()->shownUserName(), kActorName);

    // The sidebar's entry changes the page, not the frame.
    SidebarNavItem *patients = navItem("/patients");
    ASSERT_NE(patients, nullptr);
    QTest::mouseClick(patients, Qt::LeftButton);
    settle();
    EXPECT_EQ(path(), QStringLiteral("/patients"));
    EXPECT_EQ(root->shell(), shell.data());
    EXPECT_EQ(shell->path(), QStringLiteral("/patients"));
    EXPECT_TRUE(shell->isAncestorOf(root->page()));
    ASSERT_NE(navItem("/patients"), nullptr);
    EXPECT_TRUE(navItem("/patients")->isSelected());
    EXPECT_FALSE(navItem("/front-desk")->isSelected());
    // The patients page takes the keys into its search as it opens.
    const auto *patientsPage = qobject_cast<PatientsScreen *>(root->page());
    ASSERT_NE(patientsPage, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), patientsPage->searchField());
    // Back on the front desk, the entry that had the focus is gone: the page or the shell takes
    // it, so the desk's keys still work.
    QTest::mouseClick(navItem("/front-desk"), Qt::LeftButton);
    settle();
    EXPECT_EQ(path(), QStringLiteral("/front-desk"));
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The key goes to whatever widget holds the focus, so the palette opens only if that widget
    // lets the desk's shortcut through.
    QTest::keyClick(focused, Qt::Key_Slash);
    settle();
    ASSERT_NE(topPage<CommandPaletteDialog>(), nullptr);
    // Closed again, so that the palette found after Ctrl+K is a new one.
    closeAllDeskOverlays(root);
    settle();

    // Ctrl+K opens the palette, also from a text field; the lock closes it.
    auto *field = new QLineEdit(root->page());
    // A plain text field placed on the page for this check; as the page's child it is deleted with
    // it.
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    settle();
    ASSERT_NE(topPage<CommandPaletteDialog>(), nullptr);
    // Empty text shows that the shortcut was not also typed into the field.
    EXPECT_TRUE(field->text().isEmpty());

    // The palette is still open here, so the empty list of routes below shows that locking closed
    // it.
    shell->sidebar()->lockButton()->click();
    settle();
    EXPECT_TRUE(lockController().state().isLocked);
    EXPECT_TRUE(openRoutes().empty());
    EXPECT_EQ(path(), QStringLiteral("/lock"));
    EXPECT_EQ(root->shell(), nullptr);
    EXPECT_NE(root->lockScreen(), nullptr);
    EXPECT_EQ(root->page(), root->lockScreen());
    EXPECT_FALSE(shell) << "no page of the unlocked desk stays behind the lock screen";

    unlock();
    EXPECT_EQ(path(), QStringLiteral("/front-desk"));
    ASSERT_NE(root->shell(), nullptr);
    EXPECT_EQ(root->shell()->path(), QStringLiteral("/front-desk"));
    EXPECT_TRUE(root->shell()->isAncestorOf(root->page()));
}

TEST_F(DeskShellTest, TheIdleLockClosesThePaletteAndShowsTheLockScreen)
{
    prepareWorkstation({QStringLiteral("appointment.read")});
    openDesk();
    unlock();
    root->shell()->openCommandPalette();
    settle();
    ASSERT_NE(topPage<CommandPaletteDialog>(), nullptr);

    // Takes the timeout from the settings instead of a fixed number. The desk's timers have stood
    // still since the unlock, so moving them by the whole timeout is just enough to reach the idle
    // lock.
    timers.advance(std::chrono::minutes(container.read(deskSettingsProvider).lockTimeoutMinutes));
    settle();
    EXPECT_TRUE(lockController().state().isLocked);
    EXPECT_TRUE(openRoutes().empty());
    EXPECT_EQ(path(), QStringLiteral("/lock"));
    EXPECT_EQ(root->page(), root->lockScreen());
}

// The settings page by route: the screen inside the shell for everyone, and where a page the
// person may not open sends them.
TEST_F(DeskShellTest, SettingsOpensInsideTheShellAndCatchesPagesNotPermitted)
{
    prepareWorkstation({QStringLiteral("patient.read")});
    openDesk();
    unlock();
    // Without the front desk the unlock lands on settings.
    EXPECT_EQ(path(), QStringLiteral("/settings"));
    auto *settings = qobject_cast<SettingsScreen *>(root->page());
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(root->shell()->isAncestorOf(settings));
    EXPECT_EQ(settings->rowValue(QStringLiteral("کاربر فعال"), QStringLiteral("نام")), kActorName);
    EXPECT_EQ(settings->rowValue(QStringLiteral("کلینیک"), QStringLiteral("نام")),
              QStringLiteral("Ava"));

    struct Case
    {
        // The route asked for, and below it the path expected afterwards. path() carries no query,
        // so "/payments?q=1" is compared simply as "/settings".
        const char *go;
        const char *shown;
    } cases[] = {
        {"/patients", "/patients"},
        {"/front-desk", "/settings"},
        {"/payments?q=1", "/settings"},
        {"/settings", "/settings"},
    };
    // The cases share one desk and their order counts: "/patients" first leaves settings, so the
    // refused "/front-desk" really has to move the desk back there.
    for (const Case &c : cases) {
        root->router().go(QString::fromLatin1(c.go));
        settle();
        EXPECT_EQ(path(), QString::fromLatin1(c.shown)) << c.go;
        EXPECT_EQ(root->shell()->path(), QString::fromLatin1(c.shown)) << c.go;
        // Compares two booleans, so it checks both directions: at "/patients" both are false, and
        // in the other three cases both are true.
        EXPECT_EQ(qobject_cast<SettingsScreen *>(root->page()) != nullptr,
                  QLatin1String(c.shown) == QLatin1String("/settings"))
            << c.go;
    }
}

// A wrong current PIN in the settings' dialog counts toward the lockout that the unlock uses.
TEST_F(DeskShellTest, ChangingThePinFromSettingsSharesTheUnlockLockout)
{
    prepareWorkstation({QStringLiteral("appointment.read")});
    openDesk();
    unlock();
    root->router().go(QStringLiteral("/settings"));
    settle();
    auto *settings = qobject_cast<SettingsScreen *>(root->page());
    ASSERT_NE(settings, nullptr);
    settings->changePinButton()->click();
    settle();
    ChangePinDialog *dialog = topPage<ChangePinDialog>();
    ASSERT_NE(dialog, nullptr);
    // Six Persian ones, a wrong current PIN. The new PIN is entered in Latin digits and repeated
    // in Persian ones as the same number, 135790, so the wrong current PIN is the error to expect.
    dialog->currentField()->setValue(QStringLiteral("۱۱۱۱۱۱"));
    dialog->newField()->setValue(QStringLiteral("135790"));
    dialog->repeatField()->setValue(QStringLiteral("۱۳۵۷۹۰"));
    dialog->submitButton()->click();
    // The PIN check runs as a task, and the form stays busy until its result is in.
    waitUntil([&] { return !dialog->form()->isBusy(); });
    EXPECT_EQ(dialog->form()->error(), QString::fromUtf8(session_texts::kWrongPin));
    closeAllDeskOverlays(root);
    settle();

    // Two more wrong PINs at the lock make three in a row.
    lockController().lock();
    settle();
    // Each try is awaited before the next. With the one from the dialog the count is 1 + 2 = 3,
    // which sets blockedUntil.
    for (int attempt = 0; attempt < 2; ++attempt)
        waitForTask(lockController().verifyPinForOnlineUser(QStringLiteral("000000")));
    EXPECT_TRUE(lockController().state().blockedUntil.has_value());
    // The manual clock has not moved since the block began, so the cooldown cannot have run out
    // and even the right PIN leaves the desk locked.
    waitForTask(lockController().verifyPinForOnlineUser(QString::fromLatin1(kShellPin)));
    EXPECT_TRUE(lockController().state().isLocked) << "the right PIN waits for the cooldown";
}

// Sign-out asks first, names the unsent actions of the outbox and then wipes through the lock
// controller, which leaves the desk on the lock screen.
TEST_F(DeskShellTest, SignOutFromSettingsConfirmsThenWipes)
{
    prepareWorkstation({QStringLiteral("appointment.read")});
    openDesk();
    unlock();
    const OutboxDraftScope scope{QString::fromStdString(clinic->clinicId()),
                                 QString::fromStdString(clinic->locationId(0)),
                                 QStringLiteral("device-1"),
                                 QString::fromStdString(clinic->administrator().userId)};
    // Queued straight through the repository, so exactly one action is waiting and the
    // confirmation has a known number to show.
    waitForTask(container.read(outboxRepositoryProvider)
                    ->enqueue(OutboxDraft::createDayNote(scope,
                                                         QStringLiteral("note-1"),
                                                         QDate(2026, 3, 1),
                                                         QStringLiteral("یادداشت"),
                                                         std::nullopt)));
    // The note is still unsent after this run: the confirmation below counts one action.
    waitForTask(container.notifier(syncControllerProvider).syncNow());
    root->router().go(QStringLiteral("/settings"));
    settle();
    auto *settings = qobject_cast<SettingsScreen *>(root->page());
    ASSERT_NE(settings, nullptr);

    // The confirmation opens once the money requests kept in the mirror are counted.
    settings->signOutButton()->click();
    waitUntil([&] { return topPage<DeskConfirmDialog>() != nullptr; });
    settle();
    DeskConfirmDialog *confirm = topPage<DeskConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    QStringList texts;
    for (auto *label : confirm->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("۱ اقدام هنوز همگام نشده است. این اقدام\u200Cها پاک "
                                      "می\u200Cشوند؛ اول همگام\u200Cسازی کنید.")));
    // Cancelling must leave the desk unlocked on the settings page. The sign-out is then started
    // again from the beginning, with the page and the dialog looked up anew.
    confirm->cancelButton()->click();
    settle();
    EXPECT_FALSE(lockController().state().isLocked);
    EXPECT_EQ(path(), QStringLiteral("/settings"));

    settings = qobject_cast<SettingsScreen *>(root->page());
    ASSERT_NE(settings, nullptr);
    settings->signOutButton()->click();
    waitUntil([&] { return topPage<DeskConfirmDialog>() != nullptr; });
    settle();
    confirm = topPage<DeskConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    confirm->confirmButton()->click();
    // Being locked is not enough: the controller must also have stopped being busy, or the
    // database could be read below before the wipe is done.
    waitUntil(
        [&] { return lockController().state().isLocked && !lockController().state().isBusy; });
    settle();
    // After the wipe the desk asks for an online sign-in, not for the PIN as it does after an
    // ordinary lock.
    EXPECT_EQ(lockController().state().phase, LockPhase::onlineLogin);
    EXPECT_EQ(path(), QStringLiteral("/lock"));
    EXPECT_EQ(root->page(), root->lockScreen());
    const auto database = container.read(db::localDatabaseProvider);
    // prepareWorkstation() stored one connection, so an empty table shows that the wipe reached
    // the database and not just the screen.
    EXPECT_TRUE(waitForTask(database->read([](sql::Connection &c) {
                    return db::select<db::ClinicConnectionsTable>(c);
                })).empty());
}

}  // namespace
}  // namespace navira::app
