/*
 * Wires the update feature: the launcher goes into the hand-off, the hand-off and a download
 * client into the service, and the service into the controller. A dependency that is watched
 * rebuilds its dependant when it changes; one that is read is only fetched at build time. A new
 * API client therefore gives a new service and then a new controller.
 */
#include "core/updates/update_providers.h"

#include "core/config/app_config.h"
#include "core/desktop/desktop_providers.h"
#include "core/network/api_client_providers.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace navira {

const state::Provider<std::shared_ptr<UpdateProcessLauncher>> updateProcessLauncherProvider{
    "updateProcessLauncherProvider", [](state::Ref &) -> std::shared_ptr<UpdateProcessLauncher> {
#ifdef Q_OS_WIN
        return std::make_shared<DetachedUpdateProcessLauncher>();
#else
        return std::make_shared<UnsupportedUpdateProcessLauncher>();
#endif
    }};

const state::Provider<std::shared_ptr<DesktopUpdateService>> desktopUpdateServiceProvider{
    "desktopUpdateServiceProvider", [](state::Ref &ref) {
        const std::shared_ptr<http::HttpClient> api = ref.watch(apiClientProvider);
        // One path serves both the hand-off and the downloads, so the two cannot drift apart.
        const QString updates
            = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                  .filePath(QStringLiteral("updates"));
        UpdateHandOffOptions handOff;
        handOff.updatesFolder = updates;
        // Gives an empty string where WINDIR is not set.
        handOff.windowsFolder = qEnvironmentVariable("WINDIR");
        handOff.parentProcessId = QCoreApplication::applicationPid();
        DesktopUpdateServiceOptions options;
        options.currentVersion = QString::fromUtf8(ref.read(apiClientSettingsProvider).appVersion);
        options.downloadFolder = updates;
        return std::make_shared<DesktopUpdateService>(
            api,
            makeUpdateDownloadClient(*api),
            std::make_shared<UpdateInstallerHandOff>(std::move(handOff),
                                                     ref.read(updateProcessLauncherProvider)),
            std::move(options));
    }};

const state::NotifierProvider<UpdateController> updateControllerProvider{
    "updateControllerProvider", [](state::Ref &ref) {
        std::shared_ptr<DesktopBootstrap> bootstrap = ref.read(desktopBootstrapProvider);
        // The bootstrap pointer lives in the closure, not in the coroutine's frame, so the closure
        // must outlive the task it starts.
        return std::make_unique<UpdateController>(
            ref.watch(desktopUpdateServiceProvider),
            [bootstrap]() -> QCoro::Task<> { co_await bootstrap->quitForUpdate(); });
    }};

}  // namespace navira
