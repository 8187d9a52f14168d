// The connectivity plug-in over Qt's network information, loaded only when first asked.
#include "engine/engine.h"
#include "engine/navira_engine.h"
#include "foundation/platform/channel_names.h"
#include "plugins/linux/linux_plugins.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QNetworkInformation>

#include <vector>

namespace navira::plugins {
namespace {

using navira::testing::waitForTask;

// An engine that runs no application: only the plug-in answers on its channels. The C
// interface's engine handle is the engine itself.
class ConnectivityPluginTest : public ::testing::Test
{
protected:
    ConnectivityPluginTest()
        : m_engine(engine::EngineProject{}, QSize(100, 100), [](engine::ApplicationContext &) {})
    {
        registerConnectivityPlugin(navira_engine_get_plugin_registrar(
            reinterpret_cast<NaviraEngineRef>(&m_engine), "connectivity"));
        m_engine.channels().addEventListener(platform::kConnectivityChannel,
                                             [this](const std::string &event, const Json &kinds) {
                                                 if (event == platform::kConnectivityChangedEvent)
                                                     m_heard.push_back(kinds);
                                             });
    }

    Json check()
    {
        return waitForTask(m_engine.channels().invoke(platform::kConnectivityChannel, "check"));
    }

    engine::Engine m_engine;
    std::vector<Json> m_heard;
};

TEST_F(ConnectivityPluginTest, RegisteringLoadsNoBackendAndTheFirstCheckAnswers)
{
    EXPECT_EQ(QNetworkInformation::instance(), nullptr);
    const Json first = check();
    ASSERT_TRUE(first.is_array());
    ASSERT_EQ(first.size(), 1u);
    // Without a backend the desk counts as online.
    if (!QNetworkInformation::instance()) {
        EXPECT_EQ(first, Json::array({"other"}));
    }
    EXPECT_EQ(check(), first);
}

// The platform's backend is loaded before the first check here (the default one needs a system
// bus that a test machine may lack); the plug-in takes it up at that check and reports its
// changes from then on, with the kinds a check answers.
TEST_F(ConnectivityPluginTest, ChangesOfTheBackendAreReportedAfterTheFirstCheck)
{
    if (!QNetworkInformation::loadBackendByName(QStringLiteral("glib"))
        && !QNetworkInformation::loadDefaultBackend()) {
        GTEST_SKIP() << "no network-information backend loads on this machine";
    }
    QNetworkInformation *information = QNetworkInformation::instance();
    emit information->reachabilityChanged(information->reachability());
    EXPECT_TRUE(m_heard.empty());

    const Json kinds = check();
    emit information->reachabilityChanged(information->reachability());
    emit information->transportMediumChanged(information->transportMedium());
    ASSERT_EQ(m_heard.size(), 2u);
    EXPECT_EQ(m_heard[0], kinds);
    EXPECT_EQ(m_heard[1], kinds);
}

}  // namespace
}  // namespace navira::plugins
