// The application library, the engine and the Linux plug-ins together, as the runner starts
// them (on the offscreen platform).
#include "engine/navira_engine.h"
#include "plugins/linux/linux_plugins.h"
#include "support/hang_limit.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace navira::plugins {
namespace {

TEST(DeskStartTest, TheDeskBindsTheWindowAndClosingDestroysIt)
{
    // The desk writes its support folder and instance lock under the user's data folder: a
    // folder of the test's own, never the real home's.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray previousHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());

    NaviraEngineProject project{};
    project.struct_size = sizeof(project);
    NaviraViewControllerRef controller = navira_view_controller_create(800, 600, &project);
    NaviraEngineRef engine = navira_view_controller_get_engine(controller);
    ASSERT_NE(engine, nullptr);
    registerConnectivityPlugin(navira_engine_get_plugin_registrar(engine, "connectivity"));
    registerFileSelectorPlugin(navira_engine_get_plugin_registrar(engine, "file_selector"));
    registerLocalAuthenticationPlugin(
        navira_engine_get_plugin_registrar(engine, "local_authentication"));
    registerScreenRetrieverPlugin(navira_engine_get_plugin_registrar(engine, "screen_retriever"));
    registerUrlLauncherPlugin(navira_engine_get_plugin_registrar(engine, "url_launcher"));
    registerWindowManagerPlugin(navira_engine_get_plugin_registrar(engine, "window_manager"));

    QPointer<QWidget> window = static_cast<QWidget *>(
        navira_view_get_native_window(navira_view_controller_get_view(controller)));
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    // Start-up brings the desktop services up before the root view shows: wait for that, on the
    // event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window && window->isVisible(); },
                                navira::testing::kHangLimitMs));

    EXPECT_EQ(window->windowTitle(), QStringLiteral("ناویرا"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);

    // The close button: the window-manager plug-in takes it (closing is prevented) and the
    // application destroys the window.
    QCloseEvent close;
    intptr_t result = 0;
    EXPECT_TRUE(navira_view_controller_handle_top_level_message(controller, &close, &result));
    // The window goes once the desk has settled on its database worker, which takes turns of
    // the event loop: wait for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window; }, navira::testing::kHangLimitMs));
    EXPECT_FALSE(window);
    EXPECT_EQ(navira_view_get_native_window(navira_view_controller_get_view(controller)), nullptr);

    navira_view_controller_destroy(controller);
    if (previousHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previousHome);
}

}  // namespace
}  // namespace navira::plugins
