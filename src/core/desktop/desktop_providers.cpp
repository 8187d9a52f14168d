/*
 * Assembles the desktop services from the container's providers and, on request, makes that same
 * DesktopBootstrap object the applier of settings updates.
 */
#include "core/desktop/desktop_providers.h"

#include "core/config/secret_store.h"
#include "core/desktop/qt_desktop_tray.h"
#include "core/settings/application/desk_settings_providers.h"

#include <QCoreApplication>

namespace navira {

const state::Provider<std::function<QCoro::Task<>()>> desktopSettleBeforeQuitProvider{
    "desktopSettleBeforeQuitProvider", [](state::Ref &) {
        // An empty function: settleBeforeQuitting tests for it and returns at once.
        return std::function<QCoro::Task<>()>();
    }};

const state::Provider<std::shared_ptr<DesktopBootstrap>> desktopBootstrapProvider{
    "desktopBootstrapProvider", [](state::Ref &ref) {
        DesktopBootstrap::Services services;
        // Without channels the window stays null, so it is never bound and a quit ends through
        // exitProcess.
        if (platform::PlatformChannels *channels = ref.read(platformChannelsProvider))
            services.window = std::make_shared<platform::WindowManager>(*channels);
        services.tray = std::make_shared<QtDesktopTray>();
        services.launchAtLogin = makeUserLaunchAtLogin();
        services.store = ref.read(deskSettingsStoreProvider);
        services.trayImageCandidates = DesktopBootstrap::defaultTrayImageCandidates();
        services.executablePath = QCoreApplication::applicationFilePath();
        services.settleBeforeQuit = ref.read(desktopSettleBeforeQuitProvider);
        // exitProcess is left empty here, so the constructor fills in std::exit.
        return std::make_shared<DesktopBootstrap>(std::move(services));
    }};

void useDesktopServicesForSettings(state::ProviderContainer &container)
{
    // Reads the provider instead of building a second bootstrap, so settings and tray act on one
    // state.
    container.overrideWith(deskSettingsApplierProvider, [](state::Ref &ref) {
        return std::shared_ptr<DeskSettingsApplier>(ref.read(desktopBootstrapProvider));
    });
}

}  // namespace navira
