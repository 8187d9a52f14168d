/*
 * Runs the desk's life as a resident program: start-up applies the settings, binds the window and
 * builds the tray, and afterwards tray clicks and window closes start detached coroutines. Both
 * ways of quitting pass through settleOnceForQuit, whose future in m_quitSettled marks the quit as
 * begun and lets later quits wait for it. The object can be destroyed while a coroutine is
 * suspended, so coroutines that need members after a co_await test a QPointer first and work on
 * copies of the shared services.
 */
#include "core/desktop/desktop_bootstrap.h"

#include "core/desktop/desktop_texts.h"
#include "core/errors/desk_exception.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>

#include <exception>
#include <stdexcept>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcDesktop, "navira.desktop")

// Outside the coroutines: GCC refuses a frame that holds the category's local type.
void noteDesktopFailure(const char *what, const std::exception &error)
{
    qCWarning(lcDesktop) << what << error.what();
}

QString desktopText(const char *text)
{
    return QString::fromUtf8(text);
}

// Detached tasks: the tray's callbacks cannot wait.
QCoro::Task<> runDesktopStep(QPointer<DesktopBootstrap> self,
                             QCoro::Task<> (DesktopBootstrap::*step)())
{
    // Tested once, before the step starts; the step itself must guard its members after its own
    // first co_await.
    if (!self)
        co_return;
    // Callers do not await this task, so an exception leaving it would reach nobody.
    try {
        co_await (self.data()->*step)();
    } catch (const std::exception &error) {
        noteDesktopFailure("tray action failed:", error);
    }
}

// A desk that cannot settle still quits.
QCoro::Task<> settleBeforeQuitting(std::function<QCoro::Task<>()> settle)
{
    if (!settle)
        co_return;
    try {
        co_await settle();
    } catch (const std::exception &error) {
        noteDesktopFailure("the desk did not settle before quitting:", error);
    }
}

// A window that does not hide still goes once the desk has settled.
QCoro::Task<> hideForQuit(std::shared_ptr<platform::WindowManager> window)
{
    try {
        co_await window->hide();
    } catch (const std::exception &error) {
        noteDesktopFailure("window not hidden for the quit:", error);
    }
}

}  // namespace

DesktopBootstrap::DesktopBootstrap(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // quit and quitForUpdate call exitProcess without testing it, so an empty one is replaced
    // here.
    if (!m_services.exitProcess)
        m_services.exitProcess = [](int code) {
            std::exit(code);
        };
    // Connected before the window is bound: onWindowClose asks the window whether closing is
    // prevented and ignores the signal if not.
    if (m_services.window)
        connect(m_services.window.get(), &platform::WindowManager::closeRequested, this, [this] {
            runDesktopStep(QPointer<DesktopBootstrap>(this), &DesktopBootstrap::onWindowClose);
        });
}

DesktopBootstrap::~DesktopBootstrap()
{
    disposeTray();
}

// The order matters: launch at login and the hidden start depend on the settings, and hideToTray
// does nothing until both the window is bound and the tray is ready.
QCoro::Task<> DesktopBootstrap::initialize()
{
    QPointer<DesktopBootstrap> self(this);
    auto store = m_services.store;
    try {
        if (store) {
            // Read into a local, since the object may be gone when the read returns; a read that
            // throws leaves m_settings at its defaults.
            const DeskSettings read = co_await store->read();
            if (!self)
                co_return;
            m_settings = read;
        }
    } catch (const std::exception &error) {
        noteDesktopFailure("settings unreadable at start; defaults kept:", error);
    }
    if (!self)
        co_return;
    try {
        configureLaunchAtStartup();
    } catch (const std::exception &error) {
        noteDesktopFailure("launch at login not set up:", error);
    }
    co_await bindWindowLifecycle();
    if (!self)
        co_return;
    try {
        m_trayReady = initializeTray();
    } catch (const std::exception &error) {
        noteDesktopFailure("no tray:", error);
        // The icon may already exist when a later step throws. Disposing it leaves m_trayReady
        // false, so closing the window quits instead of hiding it.
        disposeTray();
    }
    // Without a tray icon the user would have no way to bring a hidden window back.
    if (m_settings.launchMinimized && m_trayReady) {
        try {
            co_await hideToTray();
        } catch (const std::exception &error) {
            noteDesktopFailure("could not start hidden:", error);
        }
    }
}

QCoro::Task<> DesktopBootstrap::applySettings(DeskSettings settings)
{
    QPointer<DesktopBootstrap> self(this);
    m_settings = settings;
    auto store = m_services.store;
    // Written before launch at login is touched: a write error leaves from here with the system's
    // entry unchanged.
    if (store)
        co_await store->write(settings);
    if (!self)
        co_return;
    // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and
    // the second write follows after it.
    bool failed = false;
    try {
        configureLaunchAtStartup();
    } catch (const std::exception &error) {
        noteDesktopFailure("launch at login not applied:", error);
        failed = true;
    }
    if (!failed)
        co_return;
    // Not registered: the stored switch goes back off so nothing claims otherwise. A removal
    // that failed keeps the user's "off", which the next start tries again.
    if (settings.startWithOs) {
        settings.startWithOs = false;
        m_settings = settings;
        if (store)
            co_await store->write(settings);
    }
    // Carries the settings as stored. If startWithOs was true and enabling failed, the file was
    // written twice, first true and then false, and the exception holds false.
    throw DeskSettingsNotAppliedException(desktopText(desktop_texts::kLaunchAtLoginFailed),
                                          settings);
}

void DesktopBootstrap::configureLaunchAtStartup()
{
    // Where launch at login is not offered, "off" already holds and only "on" is an error.
    if (!m_services.launchAtLogin) {
        if (m_settings.startWithOs)
            throw std::runtime_error("launch at login is not offered here");
        return;
    }
    m_services.launchAtLogin->setup({QString::fromLatin1(kLaunchAtLoginName),
                                     m_services.executablePath,
                                     QString::fromLatin1(kPackageIdentity)});
    if (m_settings.startWithOs)
        m_services.launchAtLogin->enable();
    else
        m_services.launchAtLogin->disable();
}

QCoro::Task<> DesktopBootstrap::bindWindowLifecycle()
{
    if (m_windowBound || !m_services.window)
        co_return;
    QPointer<DesktopBootstrap> self(this);
    auto window = m_services.window;
    try {
        co_await window->waitUntilReadyToShow();
        co_await window->setTitle(desktopText(desktop_texts::kWindowTitle));
        co_await window->maximize();
        co_await window->setPreventClose(true);
        if (!self)
            co_return;
        // Set before show() is awaited, because a close or a tray click handled during that wait
        // already relies on it; the catch takes it back if show() fails.
        m_windowBound = true;
        co_await window->show();
    } catch (const std::exception &error) {
        noteDesktopFailure("window not bound:", error);
        if (self)
            m_windowBound = false;
    }
}

bool DesktopBootstrap::initializeTray()
{
    DesktopTray *tray = m_services.tray.get();
    if (!tray || !tray->isSupported())
        return false;
    QPointer<DesktopBootstrap> self(this);
    // Set before createIcon, so that disposeTray also cleans up after an attempt that fails or
    // throws.
    m_trayMade = true;
    // A refused icon returns false and start-up goes on without a tray; failures after this point
    // throw, so that initialize takes the partly built tray down.
    if (!tray->createIcon([self] { runDesktopStep(self, &DesktopBootstrap::showFromTray); }))
        return false;
    tray->setTooltip(desktopText(desktop_texts::kTrayTooltip));
    const QString image = firstExistingFile(m_services.trayImageCandidates);
    if (image.isEmpty() || !tray->setImage(image))
        throw std::runtime_error("Tray icon asset is unavailable");
    if (!tray->createMenu())
        throw std::runtime_error("Tray menu is unavailable");
    // The task starts at once and raise() only queues its signal, so a bound window has been asked
    // to show before the root view hears the command.
    addTrayItem(desktopText(desktop_texts::kTrayOpen), [self] {
        runDesktopStep(self, &DesktopBootstrap::showFromTray);
        if (self)
            self->raise(DesktopCommand::open);
    });
    addTrayItem(desktopText(desktop_texts::kTrayLock), [self] {
        if (self)
            self->raise(DesktopCommand::lock);
    });
    addTrayItem(desktopText(desktop_texts::kTraySettings), [self] {
        if (self)
            self->raise(DesktopCommand::settings);
    });
    tray->addSeparator();
    addTrayItem(desktopText(desktop_texts::kTrayQuit),
                [self] { runDesktopStep(self, &DesktopBootstrap::quit); });
    tray->show();
    return true;
}

void DesktopBootstrap::addTrayItem(const QString &label, std::function<void()> action)
{
    if (!m_services.tray->addMenuItem(label, std::move(action)))
        throw std::runtime_error("Tray menu item is unavailable");
}

void DesktopBootstrap::raise(DesktopCommand command)
{
    // The desk is settling to go: no page moves under it.
    if (isQuitting())
        return;
    // Queued, so that receivers do not run inside the tray's click callback; with this object as
    // context, the call is dropped if the object goes first.
    QMetaObject::invokeMethod(
        this, [this, command] { emit commandRaised(command); }, Qt::QueuedConnection);
}

QCoro::Task<> DesktopBootstrap::showFromTray()
{
    // A quit hides the window for good: it comes back only in the next start.
    if (!m_windowBound || isQuitting())
        co_return;
    auto window = m_services.window;
    co_await window->show();
    co_await window->focus();
    try {
        co_await window->setSkipTaskbar(false);
    } catch (const std::exception &) {
        // Only the taskbar entry is missing; the window is back.
    }
}

QCoro::Task<> DesktopBootstrap::hideToTray()
{
    if (!m_windowBound || !m_trayReady)
        co_return;
    auto window = m_services.window;
    co_await window->hide();
    try {
        co_await window->setSkipTaskbar(true);
    } catch (const std::exception &) {
        // The hidden window keeps its taskbar entry; nothing else depends on it.
    }
}

QCoro::Task<> DesktopBootstrap::onWindowClose()
{
    QPointer<DesktopBootstrap> self(this);
    auto window = m_services.window;
    if (!window)
        co_return;
    // Closing is not prevented before binding or once quitForUpdate has lifted it; such a close is
    // left to go its own way.
    const bool prevented = co_await window->isPreventClose();
    if (!self || !prevented)
        co_return;
    if (m_trayReady && !isQuitting())
        co_await hideToTray();
    else
        co_await quit();
}

QCoro::Task<bool> DesktopBootstrap::settleOnceForQuit()
{
    if (m_quitSettled) {
        // A copy, because m_quitSettled goes with the object while this frame may still be
        // waiting.
        QFuture<void> settled = *m_quitSettled;
        co_await settled;
        co_return false;
    }
    // Lives in this frame: the joiners wake even when the desktop services go during the settle.
    QPromise<void> settling;
    settling.start();
    // Must be set before the first co_await: a second quit arriving while the window hides has to
    // find it and join.
    m_quitSettled = settling.future();
    auto window = m_services.window;
    auto settle = m_services.settleBeforeQuit;
    // The host ends the process once its window is gone, without another turn of the event loop:
    // the desk settles first, out of sight, since a sync run it waits for may still wait on the
    // server.
    if (m_windowBound)
        co_await hideForQuit(std::move(window));
    co_await settleBeforeQuitting(std::move(settle));
    // Reached after a failed settle too, since settleBeforeQuitting logs the exception and
    // returns.
    settling.finish();
    co_return true;
}

QCoro::Task<> DesktopBootstrap::quit()
{
    QPointer<DesktopBootstrap> self(this);
    auto exitProcess = m_services.exitProcess;
    auto window = m_services.window;
    const bool first = co_await settleOnceForQuit();
    if (!first)
        co_return;
    // Destroying the bound window is what normally ends the process. Without one, or with this
    // object gone during the settle, exitProcess does it directly.
    if (!self || !m_windowBound) {
        exitProcess(0);
        co_return;
    }
    co_await window->destroy();
}

QCoro::Task<> DesktopBootstrap::quitForUpdate()
{
    QPointer<DesktopBootstrap> self(this);
    auto exitProcess = m_services.exitProcess;
    const bool first = co_await settleOnceForQuit();
    if (!first)
        co_return;
    if (!self) {
        exitProcess(0);
        co_return;
    }
    // std::exit does not unwind the stack, so the destructor cannot be counted on to remove the
    // icon.
    disposeTray();
    if (m_windowBound) {
        auto window = m_services.window;
        try {
            // Lifted before close(), as onWindowClose leaves a close alone only when it is not
            // prevented.
            co_await window->setPreventClose(false);
            co_await window->close();
        } catch (const std::exception &error) {
            noteDesktopFailure("window not closed for the update:", error);
        }
    }
    exitProcess(0);
}

void DesktopBootstrap::disposeTray()
{
    // Can be called repeatedly: once m_trayMade is false, the tray is not disposed again.
    m_trayReady = false;
    if (m_trayMade && m_services.tray)
        m_services.tray->dispose();
    m_trayMade = false;
}

QString DesktopBootstrap::firstExistingFile(const QStringList &candidates)
{
    // List order is preference; a folder bearing the file's name is passed over.
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return candidate;
    return {};
}

QStringList DesktopBootstrap::defaultTrayImageCandidates()
{
    // The first two paths start at the program's folder, the last at the current working
    // directory.
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return {programFolder.filePath(QStringLiteral("data/app_icon.ico")),
            programFolder.filePath(QStringLiteral("data/assets/app_icon.ico")),
            QStringLiteral("windows/runner/resources/app_icon.ico")};
}

}  // namespace navira
