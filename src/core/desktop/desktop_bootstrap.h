#pragma once

#include "core/desktop/desktop_tray.h"
#include "core/platform/launch_at_login.h"
#include "core/settings/application/desk_settings_controller.h"
#include "core/settings/data/desk_settings_store.h"
#include "foundation/platform/window_manager.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace navira {

// What the tray menu asks of the root view, which turns it into navigation.
enum class DesktopCommand { open, lock, settings };

// Makes the desk a resident desktop program: titles and maximises the main window, hides it to
// the notification area on close when a tray icon exists, keeps the tray icon with its menu,
// registers launch at login from the settings, and ends the process when asked to. A service
// that fails leaves the desk running without it.
class DesktopBootstrap : public QObject, public DeskSettingsApplier
{
    Q_OBJECT

public:
    // The identity under which a packaged installation is recognised.
    static constexpr const char *kPackageIdentity = "example.navira.desk";
    static constexpr const char *kLaunchAtLoginName = "Navira";

    struct Services
    {
        std::shared_ptr<platform::WindowManager> window;
        // Null: the platform offers no notification area.
        std::shared_ptr<DesktopTray> tray;
        // Null: the platform offers no launch at login.
        std::shared_ptr<LaunchAtLogin> launchAtLogin;
        std::shared_ptr<const DeskSettingsStore> store;
        // The tray image: the first of these files that exists.
        QStringList trayImageCandidates;
        QString executablePath;
        // Ends the process with the given exit code; not expected to return.
        std::function<void(int)> exitProcess;
        // Brings what the desk still has under way to its end and closes what it holds open,
        // while the event loop still turns: awaited before every quit, the window hidden, since
        // the host ends the process with its window, without another turn of the loop. None:
        // nothing to settle.
        std::function<QCoro::Task<>()> settleBeforeQuit;
    };

    explicit DesktopBootstrap(Services services, QObject *parent = nullptr);
    ~DesktopBootstrap() override;

    // Reads the settings, sets up launch at login, binds the window, makes the tray and, when the
    // settings say so and the tray exists, starts hidden. Never fails.
    QCoro::Task<> initialize();

    // Keeps the settings, writes the file (a write error reaches the caller) and registers or
    // removes launch at login. A registration the system refuses is not passed off as done: the
    // setting is stored off and DeskStateException carries the Persian message to show.
    QCoro::Task<> applySettings(DeskSettings settings) override;

    // Binds the window once: title, maximised, close prevented, closes heard here, shown. Any
    // failure leaves the window unbound (the host's behaviour stays).
    QCoro::Task<> bindWindowLifecycle();

    // The user closed the window while closing is prevented: hide to the tray, or quit without
    // one; during a quit, joins it.
    QCoro::Task<> onWindowClose();

    // Ends the process for an update hand-off, with exit code 0 in every case. During another
    // quit, joins it: that quit ends the process.
    QCoro::Task<> quitForUpdate();

    bool isWindowBound() const { return m_windowBound; }
    bool isTrayReady() const { return m_trayReady; }
    // A quit (the close button, the tray's, the update hand-off) has begun; it ends the process.
    bool isQuitting() const { return m_quitSettled.has_value(); }
    const DeskSettings &settings() const { return m_settings; }

    // The tray image file, or empty when none of the candidates exists.
    static QString firstExistingFile(const QStringList &candidates);
    // Where the tray image is looked for beside the running program.
    static QStringList defaultTrayImageCandidates();

signals:
    // Raised by the tray menu; delivered through the event loop in the order raised.
    void commandRaised(DesktopCommand command);

private:
    void configureLaunchAtStartup();
    bool initializeTray();
    void addTrayItem(const QString &label, std::function<void()> action);
    QCoro::Task<> showFromTray();
    QCoro::Task<> hideToTray();
    QCoro::Task<> quit();
    // The first quit hides the window, settles the desk and answers true: it alone goes on to
    // end the process. A quit asked meanwhile waits for that settle and answers false, so no
    // second settle (ending at once, with everything already paused or closed) lets the window
    // or the process go under the first.
    QCoro::Task<bool> settleOnceForQuit();
    void disposeTray();
    void raise(DesktopCommand command);

    Services m_services;
    DeskSettings m_settings = DeskSettings::defaults();
    bool m_windowBound = false;
    bool m_trayReady = false;
    bool m_trayMade = false;
    // Set by the first quit; finished once the desk has settled.
    std::optional<QFuture<void>> m_quitSettled;
};

}  // namespace navira

Q_DECLARE_METATYPE(navira::DesktopCommand)
