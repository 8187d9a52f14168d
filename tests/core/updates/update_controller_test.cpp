/*
 * Drives the update controller through check() and installNow() and watches the states it
 * publishes. The service beneath it is the one from the shared fixture, talking to the fake server
 * and ending in the recording launcher. A check has to find an installable release before
 * installNow() does anything. A successful hand-off ends with the quit callback, while a failed
 * install keeps the manifest, sets a message and does not quit.
 */
#include "core/updates/update_controller.h"
#include "core/updates/update_test_fixture.h"
#include "support/task_outcome.h"

namespace navira {
namespace {

class UpdateControllerTest : public testing::UpdateServiceTest
{
protected:
    void SetUp() override
    {
        // Must run first, because it creates the service that the controller is given.
        UpdateServiceTest::SetUp();
        // Counts the request to quit instead of ending the test process; co_return makes the
        // lambda the coroutine that the controller can await.
        controller = std::make_unique<UpdateController>(service, [this]() -> QCoro::Task<> {
            ++quits;
            co_return;
        });
        // Subscribing does not report the current state, which is why the first test can expect an
        // empty list.
        subscription = controller->listen(
            [this](const UpdateUiState &next) { statuses.push_back(next.status); });
    }

    std::unique_ptr<UpdateController> controller;
    // Declared after the controller, so it is destroyed before the controller it listens to.
    state::Subscription subscription;
    std::vector<UpdateStatus> statuses;
    int quits = 0;
};

TEST_F(UpdateControllerTest, StartsIdleAndInstallWithoutManifestDoesNothing)
{
    EXPECT_EQ(controller->state(), UpdateUiState{});
    testing::waitForTask(controller->installNow());
    // Without a manifest installNow() returns before it publishes a state or sends a request, so
    // not even downloading appears.
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(server.requestCount(), 0U);
}

TEST_F(UpdateControllerTest, CheckThenInstallQuitsForTheHandOff)
{
    publish();
    testing::waitForTask(controller->check());
    EXPECT_EQ(controller->state().status, UpdateStatus::available);
    ASSERT_TRUE(controller->state().manifest);
    testing::waitForTask(controller->installNow());
    // The whole sequence is compared, so a skipped, repeated or reordered state fails the test.
    EXPECT_EQ(statuses,
              (std::vector{UpdateStatus::checking,
                           UpdateStatus::available,
                           UpdateStatus::downloading,
                           UpdateStatus::installing}));
    EXPECT_EQ(quits, 1);
}

TEST_F(UpdateControllerTest, CheckOutcomes)
{
    // A null message means that the state must have none.
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        UpdateStatus status;
        const char *message;
    };
    // The order matters. The first case needs a server with nothing published, and the failing
    // route is not undone, so it comes last.
    const std::vector<Case> cases = {
        {"no release published", [] {}, UpdateStatus::upToDate, nullptr},
        {"release without signature",
         [this] {
             // An unsigned release cannot be installed, so it is reported as up to date and not as
             // an error.
             auto m = publish();
             m.erase("signature");
             clinic.publishRelease(m);
         },
         UpdateStatus::upToDate,
         nullptr},
        {"server fails",
         [this] {
             server.route("GET",
                          "/v1/desktop/updates/manifest",
                          test::CannedReply::apiError(500, "INTERNAL", "x"));
         },
         UpdateStatus::error,
         UpdateController::kCheckFailed},
    };
    for (const Case &c : cases) {
        c.arrange();
        // Cleared so that front() is the first status of this round.
        statuses.clear();
        testing::waitForTask(controller->check());
        EXPECT_EQ(statuses.front(), UpdateStatus::checking) << c.name;
        EXPECT_EQ(controller->state().status, c.status) << c.name;
        EXPECT_FALSE(controller->state().manifest) << c.name;
        EXPECT_EQ(controller->state().message,
                  c.message ? std::optional(QString::fromUtf8(c.message)) : std::nullopt)
            << c.name;
    }
}

TEST_F(UpdateControllerTest, InstallFailuresKeepTheManifestWithTheirMessage)
{
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        const char *message;
    };
    // The arrangements build up. The refusal set by the second case is still on in the third, but
    // a missing package fails at the download, before the launcher is reached.
    const std::vector<Case> cases = {
        {"package does not verify",
         [this] { clinic.publishPackage("navira-2.1.0.msix", "tampered"); },
         UpdateController::kVerificationFailed},
        {"installing is refused on this system",
         [this] { launcher->refuse = true; },
         UpdateInstallUnsupportedException::kMessage},
        // Last: the package route stays refused for the rest of the test.
        {"package missing on the server",
         [this] {
             server.route("GET",
                          "/v1/desktop/updates/packages/.*",
                          test::CannedReply::apiError(404, "NOT_FOUND", "x"));
         },
         UpdateController::kDownloadFailed},
    };
    for (const Case &c : cases) {
        // Puts the good package back after the tampered one, so the next case fails for its own
        // reason.
        publish();
        testing::waitForTask(controller->check());
        ASSERT_EQ(controller->state().status, UpdateStatus::available) << c.name;
        // Arranged after the check, so the check still finds a good release and the failure falls
        // on the install.
        c.arrange();
        testing::waitForTask(controller->installNow());
        EXPECT_EQ(controller->state().status, UpdateStatus::error) << c.name;
        // The manifest outlives the failure, so installNow() still has a release to work with.
        EXPECT_TRUE(controller->state().manifest) << c.name;
        EXPECT_EQ(controller->state().message, QString::fromUtf8(c.message)) << c.name;
    }
    EXPECT_EQ(quits, 0);
}

}  // namespace
}  // namespace navira
