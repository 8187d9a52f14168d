#include "app/desk_startup.h"

#include "app/already_running_view.h"
#include "app/app_texts.h"
#include "app/desk_lock_binding.h"
#include "app/desk_root_view.h"
#include "core/config/app_config.h"
#include "core/config/secret_store.h"
#include "core/db/local_database_providers.h"
#include "core/desktop/desktop_providers.h"
#include "core/desktop/single_instance_guard.h"
#include "core/navigation/router_providers.h"
#include "core/platform/private_files.h"
#include "core/printing/print_providers.h"
#include "core/printing/private_print_service.h"
#include "core/screen/desk_feature_registry.h"
#include "core/state/mirror_clinic_time_source.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/theme/app_theme.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_overlay.h"
#include "engine/application_entry.h"
#include "features/auth/application/desktop_startup_sync_coordinator.h"
#include "foundation/platform/url_launcher.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace navira::app {
namespace {

QCoro::Task<> startupInitializeDesktopServices(std::shared_ptr<DesktopBootstrap> desktop)
{
    try {
        co_await desktop->initialize();
    } catch (const std::exception &error) {
        qCritical("%s: %s", kDesktopServicesContext, error.what());
    } catch (...) {
        qCritical("%s", kDesktopServicesContext);
    }
}

QCoro::Task<> startupRunThen(std::shared_ptr<DesktopBootstrap> desktop,
                             QPointer<QObject> owner,
                             std::function<void()> then)
{
    co_await startupInitializeDesktopServices(std::move(desktop));
    if (owner)
        then();
}

// Nothing can act on a failed close while the application ends; waiting must still end.
QCoro::Task<> closeMirrorAtExit(std::shared_ptr<db::LocalDatabase> database)
{
    try {
        co_await database->close();
    } catch (const std::exception &) {
    }
}

}  // namespace

DeskApplication::DeskApplication(engine::ApplicationContext &context,
                                 const QString &supportFolder,
                                 const DeskStartOptions &options)
    : QObject(context.view)
    , m_view(context.view)
    , m_channels(&context.channels)
    , m_firstFrame(context.firstFrame)
    , m_features(std::make_shared<DeskFeatureRegistry>())
    , m_container(std::make_unique<state::ProviderContainer>())
{
    state::ProviderContainer &container = *m_container;
    container.overrideWithValue(platformChannelsProvider, &context.channels);
    // Every settings update goes through the desktop services, before the settings are read.
    useDesktopServicesForSettings(container);
    container.overrideWithValue(
        desktopSettleBeforeQuitProvider,
        std::function<QCoro::Task<>()>([this] { return settleBeforeQuit(); }));

    // The clinic's zone and the server clock offset come from the mirror, read again as it learns
    // them (a sign-in, the first sync, every later one).
    container.overrideWith(clinicTimeSourceProvider, makeMirrorClinicTimeSource);

    registerDeskFeatures(*m_features);
    m_features->setUpProviders(container);
    container.overrideWithValue(deskRouteListProvider, m_features->routes());
    container.overrideWithValue(deskFeatureRegistryProvider,
                                std::shared_ptr<const DeskFeatureRegistry>(m_features));
    if (options.overrideProviders)
        options.overrideProviders(container);

    // The engine deletes the view, still shown, after the event loop ends; hiding it would read
    // as the desk being put away and lock it and change pages inside a window being destroyed.
    // The root view goes first.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // Open panels and dialogs close first, as when the desk locks: an answer still on its
        // way reaches none of them while the window is being torn down.
        if (m_view)
            closeAllDeskOverlays(m_view);
        delete m_root;
        m_root = nullptr;
    });

    // Print jobs left by an earlier run go; a failure ends start-up.
    container.read(privatePrintServiceProvider)->clearPrivatePrintJobs(supportFolder);
    startDesktopServicesThenRoot();
}

DeskApplication::~DeskApplication()
{
    // The root view reads the container: it goes first.
    delete m_root;
    // The mirror's close finishes on the event loop, which has ended by now: without a loop of
    // its own the close would never end, and the connection and its worker would stay open to
    // the process's end. Closed here, the container's own close at disposal finds nothing open.
    // A quit of the desk's own has closed it already: its window goes inside the loop, which
    // then runs no nested loop (settleBeforeQuit).
    if (m_container->isCreated(db::localDatabaseProvider))
        QCoro::waitFor(closeMirrorAtExit(m_container->read(db::localDatabaseProvider)));
}

QCoro::Task<> DeskApplication::settleBeforeQuit()
{
    QPointer<DeskApplication> self(this);
    if (m_root)
        m_root->handleDesktopCommand(DesktopCommand::lock);
    if (m_container->isCreated(desktopStartupSyncCoordinatorProvider)) {
        const auto coordinator = m_container->read(desktopStartupSyncCoordinatorProvider);
        co_await coordinator->pauseAndDrain();
    }
    if (self && m_container->isCreated(syncControllerProvider))
        co_await m_container->notifier(syncControllerProvider).pauseAndDrain();
    if (self && m_container->isCreated(db::localDatabaseProvider))
        co_await closeMirrorAtExit(m_container->read(db::localDatabaseProvider));
}

void DeskApplication::startDesktopServicesThenRoot()
{
    std::shared_ptr<DesktopBootstrap> desktop;
    try {
        desktop = m_container->read(desktopBootstrapProvider);
    } catch (const std::exception &error) {
        qCritical("%s: %s", kDesktopServicesContext, error.what());
        showRoot();
        return;
    }
    startupRunThen(desktop, this, [this] { showRoot(); });
}

void DeskApplication::showRoot()
{
    // Whatever happens below, the window is painted after it.
    const auto letFirstFrameGo = qScopeGuard([this] { m_firstFrame.release(); });
    state::ProviderContainer &container = *m_container;
    DeskRootView::Deps deps;
    deps.container = &container;
    deps.lockScreen.registrationUrl = appConfig().registrationUrl;
    platform::PlatformChannels *channels = m_channels;
    deps.lockScreen.openExternal = [channels](const QUrl &url) {
        // A page that does not open shows nothing.
        [](platform::PlatformChannels *c, QUrl target) -> QCoro::Task<> {
            try {
                co_await platform::UrlLauncher(*c).launch(target);
            } catch (const std::exception &) {
            }
        }(channels, url);
    };
    deps.makePage = [this](const router::RouteMatch &match, QWidget *parent) -> QWidget * {
        return m_features->makePage(DeskRouteContext{*m_container, match, parent});
    };
    deps.shell = deskShellHooks(container, m_view);
    m_root = new DeskRootView(std::move(deps), deskLockEvents(container, m_view), m_view);
    if (auto *layout = m_view->layout())
        layout->addWidget(m_root);
    else
        (new QVBoxLayout(m_view))->addWidget(m_root);
    m_view->layout()->setContentsMargins(0, 0, 0, 0);

    if (container.isCreated(desktopBootstrapProvider)) {
        connect(container.read(desktopBootstrapProvider).get(),
                &DesktopBootstrap::commandRaised,
                m_root,
                &DeskRootView::handleDesktopCommand);
    }
    bindDeskLock(*m_root, container);
    m_root->show();
}

void startDesk(engine::ApplicationContext &context, const DeskStartOptions &options)
{
    appConfig().assertProductionSafe();
    const QString supportFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (supportFolder.isEmpty())
        throw std::runtime_error("the application support folder is not available");
    // Before anything is written there: what an older desk or a wider umask left readable by
    // others (the mirror, its key, the sync facts) goes back to the person's own account.
    if (!platform::tightenPrivateFolder(supportFolder))
        qWarning("the application support folder could not be kept to its owner");
    if (!SingleInstanceGuard::instance().acquire(singleInstanceLockPath(supportFolder))) {
        // The notice is drawn as the desk draws its screens, in the desk's own colours and
        // letters: the settings are not read here, so the default (light) theme.
        AppTheme::apply(AppTheme::light());
        auto *layout = new QVBoxLayout(context.view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AlreadyRunningView({}, context.view));
        return;
    }
    new DeskApplication(context, supportFolder, options);
}

}  // namespace navira::app
