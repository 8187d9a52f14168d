/*
 * Starts a DesktopBootstrap on fakes of the window, the tray and the login entry, with a settings
 * store in a temporary folder, and checks what a start, tray commands, settings changes and quits
 * leave behind. The fixture's members are the shared state: make() hands them to the services, so
 * a test prepares them before started() and reads the effects from the same objects afterwards.
 * Tray and close button actions are followed by runPendingEvents(), which lets queued work run.
 * The quit tests hold the settling step with HeldSettling, check that window and process are still
 * there, then release it and check which ending followed.
 */
#include "core/desktop/desktop_bootstrap.h"
#include "core/desktop/desktop_providers.h"
#include "core/desktop/desktop_texts.h"
#include "core/desktop/qt_desktop_tray.h"
#include "core/settings/application/desk_settings_providers.h"
#include "support/database/temp_folder.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSignalSpy>

#include <memory>
#include <optional>
#include <vector>

namespace navira {
namespace {

using platform::testing::FakeWindowManager;
using testing::runToEnd;
using testing::waitForTask;

// The notification area, with the platform's refusals on request.
class FakeDesktopTray final : public DesktopTray
{
public:
    struct Item
    {
        QString label;  // empty: a separator
        std::function<void()> onClick;
    };

    bool supported = true;
    bool iconAvailable = true;
    bool menuAvailable = true;
    bool imageLoads = true;
    // Compared with the number of items already in the menu, so 2 refuses the third entry and -1
    // refuses none. Separators take up a position too, but addSeparator() cannot be refused.
    int failItemAt = -1;  // the item (counted from 0) the platform does not make

    bool iconMade = false;
    bool visible = false;
    int disposals = 0;
    QString tooltip;
    QString image;
    std::vector<Item> items;
    std::function<void()> onActivate;

    bool isSupported() const override { return supported; }
    // A refused icon stores no handler, so onActivate stays empty and must be tested before it is
    // called.
    bool createIcon(std::function<void()> activate) override
    {
        if (!iconAvailable)
            return false;
        iconMade = true;
        onActivate = std::move(activate);
        return true;
    }
    void setTooltip(const QString &text) override { tooltip = text; }
    bool setImage(const QString &file) override
    {
        if (!imageLoads)
            return false;
        image = file;
        return true;
    }
    bool createMenu() override { return menuAvailable; }
    bool addMenuItem(const QString &label, std::function<void()> onClick) override
    {
        if (int(items.size()) == failItemAt)
            return false;
        items.push_back({label, std::move(onClick)});
        return true;
    }
    void addSeparator() override { items.push_back({}); }
    void show() override { visible = true; }
    // Counts the calls, so a test can tell a tray that was taken down from one that was never
    // made. The items go, but onActivate stays callable.
    void dispose() override
    {
        ++disposals;
        iconMade = visible = false;
        items.clear();
    }

    // Gives the menu in order, each separator as "-", so that one list comparison checks labels,
    // order and separator together.
    QStringList labels() const
    {
        QStringList out;
        for (const Item &item : items)
            out << (item.label.isEmpty() ? QStringLiteral("-") : item.label);
        return out;
    }
    // Runs the handlers of the items with this label and does nothing when there is none, as with
    // a tray that was never filled. A handler must not add or clear items directly, because the
    // loop is still walking the vector.
    void click(const char *label)
    {
        for (const Item &item : items)
            if (item.label == QString::fromUtf8(label))
                item.onClick();
    }
};

class FakeLaunchAtLogin final : public LaunchAtLogin
{
public:
    std::optional<LaunchAtLoginEntry> entry;
    std::vector<bool> requests;  // true: enable
    bool fail = false;

    void setup(const LaunchAtLoginEntry &e) override { entry = e; }
    void enable() override { request(true); }
    void disable() override { request(false); }

private:
    // Throws before recording, so requests holds only the changes the system accepted, in order.
    void request(bool enable)
    {
        if (fail)
            throw std::runtime_error("refused by the system");
        requests.push_back(enable);
    }
};

QString trayText(const char *text)
{
    return QString::fromUtf8(text);
}

// Takes several passes so that work queued by one handler gets its turn as well. It does not wait
// for anything still to come, so a held settling cannot block the test here.
void runPendingEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Declared ahead because the fixture takes it by reference; startedForAQuit() is defined after the
// full type, since it calls run().
struct HeldSettling;

class DesktopBootstrapTest : public ::testing::Test
{
protected:
    // Creates only app_icon.ico. The first candidate in make(), missing.ico, stays absent, so the
    // start has to pass over it. The content need not be a real image, as the fake tray only notes
    // the path.
    DesktopBootstrapTest()
    {
        QFile icon(m_folder.filePath("app_icon.ico"));
        icon.open(QIODevice::WriteOnly);
        icon.write("ico");
    }

    // Takes the fixture's members as they are at the time of the call: a tray or settling replaced
    // later does not reach a bootstrap already made.
    std::unique_ptr<DesktopBootstrap> make()
    {
        DesktopBootstrap::Services services;
        services.window = std::make_shared<platform::WindowManager>(channels);
        services.tray = tray;
        services.launchAtLogin = launchAtLogin;
        services.store = store;
        services.trayImageCandidates
            = {m_folder.filePath("missing.ico"), m_folder.filePath("app_icon.ico")};
        services.executablePath = QStringLiteral("/opt/navira/Navira");
        // Notes the code instead of ending the test process. It captures the fixture, so the
        // bootstrap must not outlive it.
        services.exitProcess = [this](int code) {
            exitCodes.push_back(code);
        };
        services.settleBeforeQuit = settleBeforeQuit;
        return std::make_unique<DesktopBootstrap>(std::move(services));
    }
    // Runs initialize() to its end before returning, so whatever should influence the start
    // (settings file, refusals, tray) has to be set beforehand.
    std::unique_ptr<DesktopBootstrap> started()
    {
        auto bootstrap = make();
        waitForTask(bootstrap->initialize());
        return bootstrap;
    }
    void putSettings(const QByteArray &content)
    {
        // Opening a file for writing does not create its folder, so the folder is made first.
        QDir().mkpath(supportFolder());
        QFile file(store->filePath());
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
    QByteArray settingsFile() const
    {
        QFile file(store->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The window fake lives through all cases of a loop. Without this, a destroyed or visible flag
    // from one case would carry over into the checks of the next.
    void resetWindow()
    {
        window.maximized = window.visible = window.focused = false;
        window.skipTaskbar = window.preventClose = window.destroyed = false;
    }
    QString supportFolder() const { return m_folder.filePath("support"); }
    // Started afresh for a quit whose settling the test holds: with or without a tray, the
    // window bound or not.
    std::unique_ptr<DesktopBootstrap> startedForAQuit(bool withTray,
                                                      bool bound,
                                                      HeldSettling &settling);

    // The order of these members matters: window takes channels when it is built, and the store's
    // callback reads m_folder through supportFolder().
    testing::TempFolder m_folder;
    platform::PlatformChannels channels;
    FakeWindowManager window{channels};
    std::shared_ptr<FakeDesktopTray> tray = std::make_shared<FakeDesktopTray>();
    std::shared_ptr<FakeLaunchAtLogin> launchAtLogin = std::make_shared<FakeLaunchAtLogin>();
    std::shared_ptr<const DeskSettingsStore> store
        = std::make_shared<const DeskSettingsStore>([this] { return supportFolder(); });
    std::vector<int> exitCodes;
    // Empty unless a test sets it before make().
    std::function<QCoro::Task<>()> settleBeforeQuit;
};

// The desk's settling before a quit, held until the test lets it end: it notes whether the window
// or the process was still there when it began.
struct HeldSettling
{
    QPromise<void> gate;
    int began = 0;
    bool windowGoneAtStart = false;
    bool exitedAtStart = false;
    bool ended = false;

    // A QCoro task starts running when called, so the two "at start" flags show the state at the
    // moment the quit asked for settling. The coroutine then stays suspended until release().
    QCoro::Task<> run(const FakeWindowManager *window, const std::vector<int> *exitCodes)
    {
        ++began;
        windowGoneAtStart = window->destroyed;
        exitedAtStart = !exitCodes->empty();
        QFuture<void> released = gate.future();
        co_await released;
        ended = true;
    }
    HeldSettling() { gate.start(); }
    // Only finishes the promise; the waiting coroutine goes on when events are next run, so
    // callers follow this with runPendingEvents().
    void release() { gate.finish(); }
};

std::unique_ptr<DesktopBootstrap> DesktopBootstrapTest::startedForAQuit(bool withTray,
                                                                        bool bound,
                                                                        HeldSettling &settling)
{
    exitCodes.clear();
    tray = std::make_shared<FakeDesktopTray>();
    tray->supported = withTray;
    resetWindow();
    // The failing calls must cover the start, which is when the window is bound. They are cleared
    // after it, so that the quit itself meets a working window.
    if (!bound)
        window.failAllCalls(platform::kErrorUnavailable);
    // Keeps a reference to settling, which therefore has to outlive the bootstrap; the tests
    // declare it first.
    settleBeforeQuit = [this, &settling] {
        return settling.run(&window, &exitCodes);
    };
    auto bootstrap = started();
    window.clearFailures();
    return bootstrap;
}

TEST_F(DesktopBootstrapTest, StartBindsTheWindowMakesTheTrayAndSetsUpLaunchAtLogin)
{
    auto bootstrap = started();

    EXPECT_TRUE(bootstrap->isWindowBound());
    EXPECT_EQ(window.title, trayText(desktop_texts::kWindowTitle));
    EXPECT_TRUE(window.maximized);
    EXPECT_TRUE(window.preventClose);
    EXPECT_TRUE(window.visible);

    EXPECT_TRUE(bootstrap->isTrayReady());
    EXPECT_TRUE(tray->visible);
    EXPECT_EQ(tray->tooltip, trayText(desktop_texts::kTrayTooltip));
    EXPECT_EQ(tray->image, m_folder.filePath("app_icon.ico")) << "the first file that exists";
    EXPECT_EQ(tray->labels(),
              (QStringList{trayText(desktop_texts::kTrayOpen),
                           trayText(desktop_texts::kTrayLock),
                           trayText(desktop_texts::kTraySettings),
                           QStringLiteral("-"),
                           trayText(desktop_texts::kTrayQuit)}));

    ASSERT_TRUE(launchAtLogin->entry);
    EXPECT_EQ(*launchAtLogin->entry,
              (LaunchAtLoginEntry{QStringLiteral("Navira"),
                                  QStringLiteral("/opt/navira/Navira"),
                                  QString::fromLatin1(DesktopBootstrap::kPackageIdentity)}));
    // The login entry is brought in line with the settings at each start, so even the default of
    // off sends one disable request.
    EXPECT_EQ(launchAtLogin->requests, std::vector<bool>{false}) << "defaults: not at login";
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(DesktopBootstrapTest, StartFollowsTheSettingsFile)
{
    // Has to be written before started(), because the settings are read during initialize().
    putSettings(R"({"start_with_os":true,"launch_minimized":true})");
    auto bootstrap = started();
    EXPECT_TRUE(bootstrap->settings().startWithOs);
    EXPECT_EQ(launchAtLogin->requests, std::vector<bool>{true});
    EXPECT_FALSE(window.visible) << "shown by the binding, then hidden to the tray";
    EXPECT_TRUE(window.skipTaskbar);

    tray->onActivate();  // a left click on the icon
    runPendingEvents();
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.focused);
    EXPECT_FALSE(window.skipTaskbar);
}

TEST_F(DesktopBootstrapTest, AnUnreadableFileOrARefusedLoginEntryStillStarts)
{
    // These two bytes never occur in UTF-8, so the content cannot be read as JSON text and the
    // defaults must apply. The login entry throws as well, and neither may stop the start.
    putSettings(QByteArray("\xfe\xff"));
    launchAtLogin->fail = true;
    auto bootstrap = started();
    EXPECT_EQ(bootstrap->settings(), DeskSettings::defaults());
    EXPECT_TRUE(bootstrap->isWindowBound());
    EXPECT_TRUE(bootstrap->isTrayReady());
}

TEST_F(DesktopBootstrapTest, AMissingTrayPieceLeavesNoTrayAndTheCloseButtonQuits)
{
    struct Case
    {
        const char *name;
        std::function<void(FakeDesktopTray &)> breakTray;
        // False for the first two cases, which fail before an icon exists and so leave nothing to
        // take down. The others fail with the icon already made.
        bool partialTrayDisposed;
    };
    // Ordered by how far the tray gets. In the last case two entries are in the menu when the
    // third is refused, and even then the whole tray must go.
    const Case cases[] = {
        {"no notification area", [](FakeDesktopTray &t) { t.supported = false; }, false},
        {"no icon", [](FakeDesktopTray &t) { t.iconAvailable = false; }, false},
        {"image not loadable", [](FakeDesktopTray &t) { t.imageLoads = false; }, true},
        {"no menu", [](FakeDesktopTray &t) { t.menuAvailable = false; }, true},
        {"third item refused", [](FakeDesktopTray &t) { t.failItemAt = 2; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake for each case, broken before started() hands it to the bootstrap, so
        // disposals counts this case alone.
        tray = std::make_shared<FakeDesktopTray>();
        c.breakTray(*tray);
        resetWindow();
        // Asks for a minimised start on purpose: with no tray to bring it back, a hidden window
        // would be out of the user's reach.
        putSettings(R"({"launch_minimized":true})");
        auto bootstrap = started();
        EXPECT_FALSE(bootstrap->isTrayReady());
        EXPECT_FALSE(tray->visible);
        EXPECT_EQ(tray->disposals > 0, c.partialTrayDisposed);
        EXPECT_TRUE(bootstrap->isWindowBound());
        EXPECT_TRUE(window.visible) << "start minimised needs a tray";

        window.pressCloseButton();
        runPendingEvents();
        EXPECT_TRUE(window.destroyed) << "without a tray the close button ends the desk";
    }
}

TEST_F(DesktopBootstrapTest, TheCloseButtonHidesToTheTrayAndTheMenuBringsItBack)
{
    auto bootstrap = started();
    QSignalSpy commands(bootstrap.get(), &DesktopBootstrap::commandRaised);

    // With a tray ready the close button only hides the window, so the same bootstrap can go on to
    // serve the menu below.
    window.pressCloseButton();
    runPendingEvents();
    EXPECT_FALSE(window.visible);
    EXPECT_TRUE(window.skipTaskbar);
    EXPECT_FALSE(window.destroyed);

    tray->click(desktop_texts::kTrayOpen);
    EXPECT_EQ(commands.count(), 0) << "commands arrive through the event loop";
    runPendingEvents();
    EXPECT_TRUE(window.visible);
    EXPECT_FALSE(window.skipTaskbar);

    tray->click(desktop_texts::kTrayLock);
    tray->click(desktop_texts::kTraySettings);
    runPendingEvents();
    // The earlier open is counted too, so three commands are expected, in the order of the clicks.
    ASSERT_EQ(commands.count(), 3);
    EXPECT_EQ(commands.at(0).at(0).value<DesktopCommand>(), DesktopCommand::open);
    EXPECT_EQ(commands.at(1).at(0).value<DesktopCommand>(), DesktopCommand::lock);
    EXPECT_EQ(commands.at(2).at(0).value<DesktopCommand>(), DesktopCommand::settings);

    // No settling is set in this test, so the quit reaches its end while these events run.
    tray->click(desktop_texts::kTrayQuit);
    runPendingEvents();
    EXPECT_TRUE(window.destroyed) << "the host ends the process once its window is gone";
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(DesktopBootstrapTest, AnUnboundWindowKeepsTheHostsBehaviourAndQuitEndsTheProcess)
{
    window.failAllCalls(platform::kErrorUnavailable);
    auto bootstrap = started();
    EXPECT_FALSE(bootstrap->isWindowBound());
    // Window calls work again from here, so a window that stays hidden below shows that the
    // bootstrap did not ask, not that the call failed.
    window.clearFailures();

    tray->onActivate();
    runPendingEvents();
    EXPECT_FALSE(window.visible) << "showing from the tray needs a bound window";

    tray->click(desktop_texts::kTrayQuit);
    runPendingEvents();
    // An unbound window cannot be destroyed to end the desk, so the process is ended directly,
    // once, with code 0.
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_FALSE(window.destroyed);
}

TEST_F(DesktopBootstrapTest, QuitForUpdateEndsWithZeroBoundOrNot)
{
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "bound" : "unbound");
        exitCodes.clear();
        tray = std::make_shared<FakeDesktopTray>();
        resetWindow();
        if (!bound)
            window.failAllCalls(platform::kErrorUnavailable);
        auto bootstrap = started();
        window.clearFailures();
        waitForTask(bootstrap->quitForUpdate());
        EXPECT_EQ(exitCodes, std::vector<int>{0});
        EXPECT_FALSE(bootstrap->isTrayReady());
        // Exactly one: the hand-off takes the tray down itself, while the bootstrap is still
        // alive.
        EXPECT_EQ(tray->disposals, 1);
        // Tells most in the bound case, where the start had turned it on; unbound, it was never
        // set after resetWindow().
        EXPECT_EQ(window.preventClose, false);
    }
}

// Every way the desk quits waits for the desk to settle (its lock, its sync, its mirror), the
// window hidden but not gone: the host ends the process with the window, with no turn of the loop.
TEST_F(DesktopBootstrapTest, EveryQuitWaitsForTheDeskToSettleBeforeTheWindowOrTheProcessGoes)
{
    struct Case
    {
        const char *name;
        bool tray;
        bool bound;
        std::function<void(DesktopBootstrap &)> quit;
        // Which of the two endings is due: true for a destroyed window and no exit code, false for
        // an exit code and a window left in place.
        bool windowDestroyed;
    };
    // The lambdas read the tray member when they run, so they click the fake that
    // startedForAQuit() has just made. The update case does not wait for its task, which cannot
    // end before the settling is released.
    const Case cases[] = {
        {"close button without a tray",
         false,
         true,
         [&](DesktopBootstrap &) { window.pressCloseButton(); },
         true},
        {"tray menu",
         true,
         true,
         [&](DesktopBootstrap &) { tray->click(desktop_texts::kTrayQuit); },
         true},
        {"tray menu, window unbound",
         true,
         false,
         [&](DesktopBootstrap &) { tray->click(desktop_texts::kTrayQuit); },
         false},
        {"update hand-off", true, true, [&](DesktopBootstrap &b) { b.quitForUpdate(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeldSettling settling;
        auto bootstrap = startedForAQuit(c.tray, c.bound, settling);

        c.quit(*bootstrap);
        runPendingEvents();
        // Checked while the settling is still held, so the expectations down to the release
        // describe the desk in the middle of its quit.
        ASSERT_EQ(settling.began, 1);
        EXPECT_FALSE(settling.windowGoneAtStart);
        EXPECT_FALSE(settling.exitedAtStart);
        EXPECT_FALSE(window.visible) << "the desk settles out of sight";
        EXPECT_FALSE(window.destroyed);
        EXPECT_TRUE(exitCodes.empty());

        settling.release();
        runPendingEvents();
        EXPECT_TRUE(settling.ended);
        EXPECT_EQ(window.destroyed, c.windowDestroyed);
        // Both sides must agree: a tray quit of an unbound window leaves the window undestroyed,
        // so the list of exit codes must not be empty.
        EXPECT_EQ(exitCodes.empty(), c.windowDestroyed)
            << "the host ends a destroyed window's process";
    }
}

// A second quit while the first settles (a second close, the tray's quit, the update hand-off)
// joins the first: one settle, and only the first quit's ending once it is over; the tray's
// «باز کردن» brings no window back and moves no page meanwhile.
TEST_F(DesktopBootstrapTest, ASecondQuitJoinsTheFirstsSettleAndTheFirstAloneEndsTheDesk)
{
    using Quit = std::function<void(DesktopBootstrap &)>;
    const Quit closeButton = [&](DesktopBootstrap &) {
        window.pressCloseButton();
    };
    const Quit trayQuit = [&](DesktopBootstrap &) {
        tray->click(desktop_texts::kTrayQuit);
    };
    const Quit update = [&](DesktopBootstrap &b) {
        b.quitForUpdate();
    };
    struct Case
    {
        const char *name;
        bool tray;
        bool bound;
        Quit first;
        Quit second;
        // Follows from the first quit alone. Close button then update ends by destroying the
        // window; update then close button ends with an exit code.
        bool windowDestroyed;
    };
    // Covers both orders of mixed quits as well as repeats, so an ending taken from the second
    // quit would show up.
    const Case cases[] = {
        {"close button twice", false, true, closeButton, closeButton, true},
        {"close button, then the update", false, true, closeButton, update, true},
        {"tray quit, then the close button", true, true, trayQuit, closeButton, true},
        {"tray quit twice", true, true, trayQuit, trayQuit, true},
        {"update, then the close button", false, true, update, closeButton, false},
        {"update, then the tray quit", true, true, update, trayQuit, false},
        {"tray quit of an unbound window, twice", true, false, trayQuit, trayQuit, false},
        {"tray quit of an unbound window, then the update", true, false, trayQuit, update, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeldSettling settling;
        auto bootstrap = startedForAQuit(c.tray, c.bound, settling);
        // Attached after the start and before the first quit, so each command counted was raised
        // during the quit.
        QSignalSpy commands(bootstrap.get(), &DesktopBootstrap::commandRaised);

        c.first(*bootstrap);
        // Lets the first quit get as far as its settling before the second arrives; otherwise both
        // could still be waiting in the queue.
        runPendingEvents();
        c.second(*bootstrap);
        runPendingEvents();
        tray->click(desktop_texts::kTrayOpen);
        // Empty in the cases without a tray, where no icon was made, and calling an empty
        // std::function throws. The click above needs no such test, as it finds no item.
        if (tray->onActivate)
            tray->onActivate();
        runPendingEvents();
        ASSERT_EQ(settling.began, 1) << "the second quit joins the first's settle";
        EXPECT_TRUE(bootstrap->isQuitting());
        EXPECT_FALSE(window.visible) << "nothing shows the window during a quit";
        EXPECT_FALSE(window.destroyed);
        EXPECT_TRUE(exitCodes.empty());
        EXPECT_EQ(commands.count(), 0);

        settling.release();
        runPendingEvents();
        EXPECT_TRUE(settling.ended);
        EXPECT_EQ(window.destroyed, c.windowDestroyed);
        // Compares the whole list, so a second exit, giving 0 twice, would fail as well as a
        // missing one.
        EXPECT_EQ(exitCodes, c.windowDestroyed ? std::vector<int>{} : std::vector<int>{0})
            << "the first quit ends the desk, once";
        EXPECT_FALSE(window.visible);
    }
}

TEST_F(DesktopBootstrapTest, ApplyingSettingsWritesTheFileAndRegistersAtLogin)
{
    auto bootstrap = started();
    DeskSettings wanted = DeskSettings::defaults();
    wanted.startWithOs = true;
    waitForTask(bootstrap->applySettings(wanted));
    EXPECT_EQ(bootstrap->settings(), wanted);
    // The first request comes from the start with defaults, the second from the applied settings.
    EXPECT_EQ(launchAtLogin->requests, (std::vector<bool>{false, true}));
    EXPECT_EQ(waitForTask(store->read()), wanted);
}

// The system refusing the login entry is not passed off as done: the switch is stored off and
// the screen gets the Persian message.
TEST_F(DesktopBootstrapTest, ARefusedLoginEntryIsReportedAndTheSwitchStaysOff)
{
    // Made but not initialized, so the start sends no login request of its own and the refusal
    // comes from the update alone.
    std::shared_ptr<DesktopBootstrap> bootstrap = make();
    launchAtLogin->fail = true;
    state::ProviderContainer container;
    // The container gets the fixture's own store and this bootstrap, so the controller, the
    // bootstrap and the file can be compared afterwards.
    container.overrideWithValue(deskSettingsStoreProvider, store);
    container.overrideWithValue(desktopBootstrapProvider, bootstrap);
    useDesktopServicesForSettings(container);
    auto &controller = container.notifier(deskSettingsProvider);
    waitForTask(controller.load());

    DeskSettings wanted = DeskSettings::defaults();
    wanted.startWithOs = true;
    // A second change beside the refused one, to show that only the login switch is taken back and
    // the theme is kept.
    wanted.themeMode = DeskThemeMode::dark;
    // The failure is expected, so it is collected in an outcome to be inspected instead of ending
    // the test.
    const auto outcome = runToEnd(controller.update(wanted));
    const auto refused = outcome.error<DeskSettingsNotAppliedException>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), trayText(desktop_texts::kLaunchAtLoginFailed));

    DeskSettings kept = wanted;
    kept.startWithOs = false;
    // Provider, bootstrap and file are checked one by one, since a switch put back in only some of
    // them would leave the screen and the stored settings in disagreement.
    EXPECT_EQ(container.read(deskSettingsProvider), kept) << "the switch goes back off";
    EXPECT_EQ(bootstrap->settings(), kept);
    EXPECT_EQ(waitForTask(store->read()), kept) << "the file holds the switch off";
}

// Uses the real tray class, not the fake, and depends on the tests running on Qt's offscreen
// platform.
TEST(QtDesktopTrayTest, OffscreenHasNoNotificationArea)
{
    EXPECT_FALSE(QtDesktopTray().isSupported());
}

}  // namespace
}  // namespace navira
