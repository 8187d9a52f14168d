#pragma once

// The settings page in an offscreen window: desk settings in a temporary folder applied by the
// real desktop services (whose launch-at-login folder can be made unusable), the update
// controller over the fake clinic, recorded error toasts and the lock controller's events
// recorded or bound by the test.

#include "core/desktop/desktop_bootstrap.h"
#include "core/screen/desk_toast_sink.h"
#include "core/settings/application/desk_settings_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_motion.h"
#include "core/updates/update_providers.h"
#include "core/updates/update_test_fixture.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_ticker.h"
#include "features/settings/presentation/settings_screen.h"
#include "foundation/time/manual_timer_source.h"
#include "support/task_outcome.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <vector>

namespace navira::testing {

class RecordingSettingsToasts final : public DeskToastSink
{
public:
    void showError(const QString &message, const std::optional<QString> &) override
    {
        errors.push_back(message);
    }
    std::vector<QString> errors;
};

class SettingsScreenFixture : public UpdateServiceTest
{
protected:
    void SetUp() override
    {
        UpdateServiceTest::SetUp();
        AppTheme::apply(AppTheme::light());
        setNvTickerSource(&frames);
        setDeskTimerSource(&timers);
        DeskMotionX::setMotionPreference(motion);
        ASSERT_TRUE(folder.isValid());
        store = std::make_shared<const DeskSettingsStore>([path = folder.path()] { return path; });
        DesktopBootstrap::Services services;
        services.store = store;
        services.launchAtLogin = std::make_shared<AutostartFileLaunchAtLogin>(autostartFolder());
        services.executablePath = QStringLiteral("/opt/navira/Navira");
        desktop = std::make_shared<DesktopBootstrap>(services);
        container.overrideWithValue(deskSettingsStoreProvider, store);
        container.overrideWithValue(deskSettingsApplierProvider,
                                    std::shared_ptr<DeskSettingsApplier>(desktop));
        container.overrideWith(updateControllerProvider, [this](state::Ref &) {
            return std::make_unique<UpdateController>(service, [this]() -> QCoro::Task<> {
                ++quits;
                co_return;
            });
        });
        container.overrideWithValue(deskToastSinkProvider, std::shared_ptr<DeskToastSink>(toasts));
    }

    void TearDown() override
    {
        if (window)
            closeAllDeskOverlays(window.get());
        frames.advance(1000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        screen = nullptr;
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DeskMotionX::setMotionPreference(nullptr);
        setDeskTimerSource(nullptr);
        setNvTickerSource(nullptr);
        UpdateServiceTest::TearDown();
    }

    QString autostartFolder() const { return QDir(folder.path()).filePath("autostart"); }

    // Makes the autostart folder a plain file, so launch at login cannot be registered.
    void blockLaunchAtLogin()
    {
        QFile blocker(autostartFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    SettingsScreen *open()
    {
        SettingsSessionEvents recording;
        recording.lock = [this] {
            ++locks;
        };
        recording.clearStoredAuth = [this]() -> QCoro::Task<> {
            ++signOuts;
            co_return;
        };
        recording.changePin
            = [this](QString current, QString next) -> QCoro::Task<std::optional<QString>> {
            pinCalls.push_back({current, next});
            co_return pinAnswer;
        };
        return open(events ? *events : recording);
    }
    SettingsScreen *open(SettingsSessionEvents bound)
    {
        screen = new SettingsScreen(container, std::move(bound));
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        window = std::make_unique<DeskToastHost>(page, &toastCards);
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(900, 1500);
        window->show();
        settle();
        return screen;
    }

    // Lets queued work, finished tasks and entrances run out.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            frames.advance(500);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template<typename Done>
    static void waitUntil(Done done)
    {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    DeskOverlayRoute *topRoute() const
    {
        auto *host = DeskOverlayHost::find(window.get());
        if (!host || host->openRoutes().empty())
            return nullptr;
        return host->openRoutes().back();
    }
    DeskConfirmDialog *confirmDialog() const
    {
        auto *route = topRoute();
        return route ? qobject_cast<DeskConfirmDialog *>(route->page()) : nullptr;
    }

    ManualTickerSource frames;
    ManualClock clock{*Instant::parseIso(QStringLiteral("2026-12-22T06:42:17Z"))};
    ManualTimerSource timers{clock};
    std::shared_ptr<FakeMotionPreference> motion = std::make_shared<FakeMotionPreference>();
    QTemporaryDir folder;
    std::shared_ptr<const DeskSettingsStore> store;
    std::shared_ptr<DesktopBootstrap> desktop;
    std::shared_ptr<RecordingSettingsToasts> toasts = std::make_shared<RecordingSettingsToasts>();
    DeskToastController toastCards;
    state::ProviderContainer container;
    std::unique_ptr<DeskToastHost> window;
    SettingsScreen *screen = nullptr;

    std::optional<SettingsSessionEvents> events;
    int locks = 0;
    int signOuts = 0;
    int quits = 0;
    std::vector<std::pair<QString, QString>> pinCalls;
    std::optional<QString> pinAnswer;
};

}  // namespace navira::testing
