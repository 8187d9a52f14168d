// The connectivity plug-in over Qt's network information, loaded only when first asked.
#include "engine/engine.h"
#include "engine/navira_engine.h"
#include "foundation/platform/channel_names.h"
#include "plugins/linux/linux_plugins.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QNetworkInformation>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace navira::plugins {
namespace {

using navira::testing::waitForTask;

// An engine that runs no application: only the plug-in answers on its channels. The C
// interface's engine handle is the engine itself.
//
// Qt looks for its backends in a folder holding only the glib one here. The default backend talks
// to NetworkManager over the D-Bus system bus, through a connection on a thread of Qt's that is
// wound down only at exit, in a race with the leak check, which then now and then reports what
// that thread still held. Without the default backend, the first check answers as a machine
// without one does.
class ConnectivityPluginTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_pluginFolder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_pluginFolder->isValid());
        const QDir folder(s_pluginFolder->path());
        ASSERT_TRUE(folder.mkdir(QStringLiteral("networkinformation")));
        const QString glibBackend = QLibraryInfo::path(QLibraryInfo::PluginsPath)
                                    + QStringLiteral("/networkinformation/libqglib.so");
        if (QFile::exists(glibBackend)) {
            ASSERT_TRUE(QFile::link(
                glibBackend, folder.filePath(QStringLiteral("networkinformation/libqglib.so"))));
        }
        s_libraryPaths = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths({s_pluginFolder->path()});
    }

    static void TearDownTestSuite()
    {
        QCoreApplication::setLibraryPaths(s_libraryPaths);
        s_pluginFolder.reset();
    }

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

    static inline std::unique_ptr<QTemporaryDir> s_pluginFolder;
    static inline QStringList s_libraryPaths;
};

TEST_F(ConnectivityPluginTest, RegisteringLoadsNoBackendAndTheFirstCheckAnswers)
{
    EXPECT_EQ(QNetworkInformation::instance(), nullptr);
    const Json first = check();
    // Without a backend the desk counts as online.
    EXPECT_EQ(QNetworkInformation::instance(), nullptr);
    EXPECT_EQ(first, Json::array({"other"}));
    EXPECT_EQ(check(), first);
}

// A backend is loaded before the first check here (glib's, which needs no system bus); the
// plug-in takes it up at that check and reports its
// changes from then on, with the kinds a check answers.
TEST_F(ConnectivityPluginTest, ChangesOfTheBackendAreReportedAfterTheFirstCheck)
{
    if (!QNetworkInformation::loadBackendByName(QStringLiteral("glib")))
        GTEST_SKIP() << "the glib network-information backend does not load on this machine";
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
