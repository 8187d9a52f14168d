// The composed desk when its clinic server restarts under it: the sessions are gone, the
// registered devices are not (a server keeps them). The receptionist signs in online again and
// the desk goes on online, with every page the grants allow.
#include "app/composed_desk_fixture.h"
#include "features/shell/presentation/shell_sidebar.h"
#include "features/shell/presentation/shell_status.h"
#include "features/shell/presentation/shell_widgets.h"

namespace navira::app {
namespace {

class DeskServerRestartTest : public ComposedDeskTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_viewActive);
        ASSERT_TRUE(m_server.start());
        m_clinic = std::make_unique<test::FakeClinic>(m_server, options());
    }
    ~DeskServerRestartTest() override { m_restarted.stop(); }

    test::FakeClinicOptions options() const
    {
        test::FakeClinicOptions options;
        options.deviceFile = m_serverState.filePath(QStringLiteral("devices.json")).toStdString();
        return options;
    }

    QTemporaryDir m_serverState;
    test::FakeClinicServer m_restarted;
    std::unique_ptr<test::FakeClinic> m_restartedClinic;
};

TEST_F(DeskServerRestartTest, AfterARestartTheOnlineSignInBringsTheDeskBackOnline)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::size_t pages = shown<ShellSidebar>()->navItems().size();
    ASSERT_GT(pages, 1u);

    // The same server again on its port, from its stored state: none of the desk's sessions.
    const int port = m_server.port();
    m_server.stop();
    ASSERT_TRUE(m_restarted.start(port));
    m_restartedClinic = std::make_unique<test::FakeClinic>(m_restarted, options());

    // «همگام‌سازی» finds the session gone: the online sign-in, then the PIN.
    QTest::mouseClick(shown<SyncStatusStrip>()->syncButton(), Qt::LeftButton);
    ASSERT_TRUE(signInOnline());
    ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::pinForExistingSetup); }));
    type(QString::fromLatin1(kPin));
    press(Qt::Key_Return);

    // Online again, on the front desk, with the pages of before.
    ASSERT_TRUE(reaches([&] {
        return syncedAndIdle() && sync().state != DeskSyncState::offline
               && path() == QLatin1String(desk_paths::kFrontDesk);
    }));
    const ShellSidebar *sidebar = shown<ShellSidebar>();
    ASSERT_TRUE(sidebar);
    EXPECT_EQ(sidebar->navItems().size(), pages);
    std::size_t bootstraps = 0;
    for (const auto &request : m_restarted.requests())
        bootstraps += request.path == "/v1/desktop/offline/bootstrap";
    EXPECT_GE(bootstraps, 1u);
    EXPECT_EQ(m_restartedClinic->deviceIds().size(), 1u) << "the desk's device, not a new one";
}

}  // namespace
}  // namespace navira::app
