#pragma once

// The settings page in the shared screen fixture's window: desk settings in a temporary folder
// applied by the real desktop services (whose launch-at-login folder can be made unusable), the
// update controller over the fake clinic, recorded error toasts and the lock controller's events
// recorded or bound by the test.

#include "core/desktop/desktop_bootstrap.h"
#include "core/platform/linux/autostart_launch_at_login.h"
#include "core/settings/application/desk_settings_providers.h"
#include "core/updates/update_providers.h"
#include "core/updates/update_test_fixture.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_overlay.h"
#include "features/settings/presentation/settings_screen.h"
#include "support/screen/desk_screen_fixture.h"
#include "support/task_outcome.h"

#include <QFile>

#include <memory>
#include <optional>
#include <vector>

namespace navira::testing {

class SettingsScreenFixture : public UpdateServiceTest
{
protected:
    void SetUp() override
    {
        UpdateServiceTest::SetUp();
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
        ui.installToastSink(container);
    }

    void TearDown() override
    {
        screen = nullptr;
        ui.closeWindow();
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
        // The lock and sync controllers stay out: tests give their parts through render().
        screen->bind(SettingsSources::desk);
        ui.show(screen, {900, 1500});
        return screen;
    }

    // Renders the page's current view with `change` made to it.
    template<typename Change>
    void renderWith(Change change)
    {
        SettingsView view = screen->view();
        change(view);
        screen->render(view);
    }

    DeskConfirmDialog *confirmDialog() const
    {
        auto *route = ui.topRoute();
        return route ? qobject_cast<DeskConfirmDialog *>(route->page()) : nullptr;
    }

    DeskScreenFixture ui;
    QTemporaryDir folder;
    std::shared_ptr<const DeskSettingsStore> store;
    std::shared_ptr<DesktopBootstrap> desktop;
    state::ProviderContainer container;
    SettingsScreen *screen = nullptr;

    std::optional<SettingsSessionEvents> events;
    int locks = 0;
    int signOuts = 0;
    int quits = 0;
    std::vector<std::pair<QString, QString>> pinCalls;
    std::optional<QString> pinAnswer;
};

}  // namespace navira::testing
