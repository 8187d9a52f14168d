/*
 * Runs a SyncEngine against a scripted server and checks what a sync leaves behind: outbox row
 * statuses, the requests the server saw, the returned summary and the engine's stopped state.
 * Tests queue notes, bend the server's answers or the row state, let one run finish, then read the
 * results back. The engine shares its database, clock, mirror and transport with the fixture, so a
 * change made through the fixture is what the engine works on. A run first looks up interrupted
 * rows, then pulls, then pushes due rows in batches of up to 25. The last two tests call static
 * helpers and need no fixture.
 */
#include "support/sync/sync_transport_fixture.h"

#include "core/sync_engine/sync_engine.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace navira {
namespace {

using test::CannedReply;
using test::RecordedRequest;
using testing::failureAs;
using testing::runToEnd;

class SyncEngineTest : public SyncTransportFixture
{
public:
    SyncEngineTest()
    {
        engine = std::make_shared<SyncEngine>(std::make_shared<OutboxRepository>(database, clock),
                                              mirror,
                                              transport,
                                              clock,
                                              [this](bool wipeRequired) -> QCoro::Task<> {
                                                  // Each call adds one entry, so comparing the whole
                                                  // vector with a single flag checks both that the
                                                  // engine reported the revocation exactly once and
                                                  // that it passed on the right wipe flag.
                                                  revocations.push_back(wipeRequired);
                                                  co_return;
                                              });
    }

    void SetUp() override
    {
        connect();
        // Up to date with the server: a pull fetches one empty page.
        storeCursor(clinicId(), locationId(), QString::number(clinic->headRevision()));
    }

    // Returns the ids in queue order. Tests rely on that order matching the push order: with 30
    // notes, ids[0] to ids[24] form the first batch and ids[25] to ids[29] the second.
    std::vector<QString> queueNotes(int count)
    {
        std::vector<QString> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(queueDayNote("note"));
        return ids;
    }

    QString statusOf(const QString &id) { return row(id)->status; }

    std::shared_ptr<SyncEngine> engine;
    std::vector<bool> revocations;
};

TEST_F(SyncEngineTest, AStoppedEngineTouchesNothing)
{
    // Something must be waiting, or the empty request log would prove nothing about the stop.
    queueNotes(1);
    engine->stop();

    EXPECT_EQ(await(engine->syncNow()), SyncRunSummary{});
    EXPECT_EQ(await(engine->reconcileNow()), 0);
    EXPECT_TRUE(server.requests().empty());
}

// The wipe of an unlock's download comes while sync is off: the push before it still sends
// every action it could, in batches, an interrupted one looked up first, and the engine stays
// stopped for the run that would otherwise follow.
TEST_F(SyncEngineTest, ThePushBeforeAWipeSendsEverythingAlsoWhileStopped)
{
    const auto ids = queueNotes(30);
    await(transport->pushActions(rowsOf({ids[0]})));  // the server applied the first already
    // The setup push above went through the same server, so the log is emptied to keep it out of
    // the count below.
    server.clearRequests();
    setStatus(ids[0], "pushing");
    engine->stop();

    await(engine->pushBeforeWipe());

    for (const QString &id : ids)
        EXPECT_EQ(statusOf(id), QStringLiteral("accepted")) << id.toStdString();
    std::size_t pushes = 0;
    for (const auto &request : server.requests())
        pushes += request.path == kFakePushPath ? 1 : 0;
    // The look-up settles ids[0], which leaves 29 rows to push: one batch of 25 and one of 4.
    EXPECT_EQ(pushes, 2u);
    EXPECT_TRUE(engine->isStopped());
    EXPECT_EQ(await(engine->syncNow()), SyncRunSummary{});
}

TEST_F(SyncEngineTest, InterruptedPushesAreSettledBeforeThePull)
{
    const auto ids = queueNotes(2);
    await(transport->pushActions(rowsOf({ids[0]})));  // the server applied the first only
    server.clearRequests();
    // Both rows look the same locally; only the server knows that the first was applied, so the
    // engine has to ask about each.
    for (const QString &id : ids)
        setStatus(id, "pushing");

    const SyncRunSummary summary = await(engine->syncNow());

    EXPECT_EQ(statusOf(ids[0]), QStringLiteral("accepted"));
    EXPECT_EQ(statusOf(ids[1]), QStringLiteral("accepted")) << "404: pushed again in this run";
    // Both rows end as accepted, but the summary counts only the one accepted by a push in this
    // run, not the one settled by a look-up.
    EXPECT_EQ(summary.accepted, 1);
    const auto requests = server.requests();
    // Two look-ups, one pull page (the cursor is already at the head revision) and one push for
    // the row the server didn't know.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[0].path.find("/actions/"), std::string::npos);
    EXPECT_NE(requests[1].path.find("/actions/"), std::string::npos);
    EXPECT_EQ(requests[2].path, kFakeDeltaPath);
    EXPECT_EQ(requests[3].path, kFakePushPath);
}

TEST_F(SyncEngineTest, AnUnreachableServerLeavesTheInterruptedRowsDueAndTheRunOffline)
{
    const auto ids = queueNotes(2);
    for (const QString &id : ids)
        setStatus(id, "pushing");
    server.stop();

    const SyncRunSummary summary = await(engine->syncNow());

    EXPECT_TRUE(summary.offline);
    for (const QString &id : ids) {
        EXPECT_EQ(statusOf(id), QStringLiteral("failed"));
        // A failed row without a retry time is due at once, so the next run can take it up without
        // waiting. A failed push, by contrast, sets a wait.
        EXPECT_FALSE(row(id)->nextRetryAt);
    }
}

TEST_F(SyncEngineTest, ARevokedDeviceFoundByThePullStopsTheEngine)
{
    queueNotes(1);
    clinic->revokeDevice(workstation.deviceId, true);

    const SyncRunSummary summary = await(engine->syncNow());

    // The values are matched to the fields by position, so reordering the fields of SyncRunSummary
    // changes what this line checks.
    EXPECT_EQ(summary, (SyncRunSummary{0, 0, 0, 1, false, 0}));
    EXPECT_EQ(revocations, std::vector<bool>{true});
    EXPECT_TRUE(engine->isStopped());
    // The pull comes before the push, so a revocation found there leaves the queued note unsent.
    EXPECT_EQ(pushCount(), 0u);
}

TEST_F(SyncEngineTest, AChangedAccessStopsTheEngineAndIsRaised)
{
    clinic->setAccessChanged(true);

    // runToEnd keeps the exception in the outcome for inspection. A changed access leaves syncNow
    // as an exception, while a revoked device ends it with a normal summary.
    const auto outcome = runToEnd(engine->syncNow());

    EXPECT_TRUE(failureAs<DesktopAccessChangedException>(outcome.failure));
    EXPECT_TRUE(engine->isStopped());
}

TEST_F(SyncEngineTest, DueRowsGoOutInBatchesOfTwentyFive)
{
    queueNotes(60);

    const SyncRunSummary summary = await(engine->syncNow());

    EXPECT_EQ(summary.accepted, 60);
    std::vector<std::size_t> sizes;
    for (const auto &request : server.requests()) {
        if (request.path == kFakePushPath)
            sizes.push_back(json::parse(request.body)["actions"].size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{25, 25, 10}));
}

TEST_F(SyncEngineTest, ARowToRetryEndsTheRunAfterItsBatch)
{
    // The scripted statuses apply to the first rows of the batch in order, and the rows after them
    // are accepted. reasonStart is how the text stored on the second row must begin: the verdict's
    // JSON, or a fixed reason when the reply held no verdict for it.
    struct Case
    {
        const char *name;
        std::vector<std::string> statuses;
        const char *reasonStart;
    };
    const Case cases[] = {
        {"retry later", {"accepted", "retry_later", "accepted"}, "{"},
        {"missing verdict", {"accepted", "", "accepted"}, "missing_push_result"},
    };
    for (const Case &c : cases) {
        const auto ids = queueNotes(30);
        server.clearRequests();
        scriptPush(c.statuses);

        const SyncRunSummary summary = await(engine->syncNow());

        // The first batch holds 25 rows and one must be retried, so 24 are accepted. The other
        // five rows are never sent, which is why ids[29] is still queued.
        EXPECT_EQ(summary.accepted, 24) << c.name;
        EXPECT_EQ(pushCount(), 1u) << c.name;
        EXPECT_EQ(statusOf(ids[1]), QStringLiteral("failed")) << c.name;
        EXPECT_TRUE(row(ids[1])->serverResponseJson->startsWith(QString::fromLatin1(c.reasonStart)))
            << c.name;
        // A first failed attempt waits one second. The exact comparison works because the engine
        // was given this same clock.
        EXPECT_EQ(row(ids[1])->nextRetryAt, clock->now() + std::chrono::seconds(1)) << c.name;
        EXPECT_EQ(statusOf(ids[2]), QStringLiteral("accepted")) << c.name;
        EXPECT_EQ(statusOf(ids[29]), QStringLiteral("queued")) << c.name;
        // Leave nothing due for the next case.
        for (const QString &id : ids)
            setStatus(id, "accepted");
    }
}

TEST_F(SyncEngineTest, ARevokedVerdictMidBatchStillCountsTheRestThenStops)
{
    const auto ids = queueNotes(30);
    scriptPush({"accepted", "rejected_device_revoked", "accepted"});

    const SyncRunSummary summary = await(engine->syncNow());

    // The verdicts after the revoked one are still applied: 24 accepted plus 1 rejected make up
    // the batch of 25. The remaining five rows are not pushed.
    EXPECT_EQ(summary.accepted, 24);
    EXPECT_EQ(summary.rejected, 1);
    EXPECT_EQ(revocations, std::vector<bool>{true});
    EXPECT_TRUE(engine->isStopped());
    EXPECT_EQ(pushCount(), 1u);
}

TEST_F(SyncEngineTest, ARevokedDeviceAnsweringThePushRejectsTheClaimedRows)
{
    const auto ids = queueNotes(2);
    // The whole request is refused here, so there are no verdicts per row. The engine applies a
    // rejection to each row it had claimed for the push.
    server.route("POST",
                 kFakePushPath,
                 CannedReply::apiError(403, "DEVICE_REVOKED", "x", {{"wipe_required", false}}));

    const SyncRunSummary summary = await(engine->syncNow());

    EXPECT_EQ(summary.rejected, 2);
    EXPECT_EQ(revocations, std::vector<bool>{false});
    ASSERT_EQ(mirror->applied.size(), 2u);
    EXPECT_EQ(mirror->applied[0].status, SyncPushStatus::rejectedDeviceRevoked);
    // With no verdict to store, the raw text is the exception's description, not JSON.
    EXPECT_EQ(mirror->applied[0].rawJson,
              QStringLiteral("DesktopDeviceRevokedException(wipeRequired: false)"));
}

TEST_F(SyncEngineTest, ANetworkFailureWhilePushingEndsTheRunOffline)
{
    const auto ids = queueNotes(2);
    server.route("POST", kFakePushPath, CannedReply::dropped());

    const SyncRunSummary summary = await(engine->syncNow());

    EXPECT_TRUE(summary.offline);
    for (const QString &id : ids) {
        EXPECT_EQ(statusOf(id), QStringLiteral("failed"));
        // A lost connection ends the run as offline and gives the rows a fixed reason, unlike an
        // HTTP error, which is stored as a transport error and lets later batches go out.
        EXPECT_EQ(row(id)->serverResponseJson, QStringLiteral("network_unavailable"));
    }
}

TEST_F(SyncEngineTest, AServerErrorCostsItsBatchARetryWaitAndTheRunGoesOn)
{
    const auto ids = queueNotes(30);
    // The fault hits one push only: the first 25 rows fail, and the second batch of 5 gets
    // through, hence the 5 accepted below.
    clinic->failNextPush(test::PushFault::ServiceUnavailable);

    const SyncRunSummary summary = await(engine->syncNow());

    EXPECT_EQ(summary.accepted, 5);
    EXPECT_FALSE(summary.offline);
    EXPECT_EQ(statusOf(ids[0]), QStringLiteral("failed"));
    EXPECT_TRUE(
        row(ids[0])->serverResponseJson->startsWith(QStringLiteral("transport_error:HttpError:")));
    EXPECT_EQ(statusOf(ids[29]), QStringLiteral("accepted"));
}

TEST_F(SyncEngineTest, TheThirtySecondAttemptBlocksTheRow)
{
    const auto ids = queueNotes(2);
    db::SyncOutboxCompanion attempts;
    // The count holds attempts already made. With 31, this run's failure is the 32nd and blocks
    // the row; with 30 it is the 31st, so the row only fails and waits 900 seconds.
    attempts.attemptCount = 31;
    setRow(ids[0], attempts);
    attempts.attemptCount = 30;
    setRow(ids[1], attempts);
    server.route("POST", kFakePushPath, CannedReply::dropped());

    await(engine->syncNow());

    EXPECT_EQ(statusOf(ids[0]), QStringLiteral("blocked"));
    EXPECT_EQ(statusOf(ids[1]), QStringLiteral("failed"));
    EXPECT_EQ(row(ids[1])->nextRetryAt, clock->now() + std::chrono::seconds(900));
}

TEST_F(SyncEngineTest, AReconcileRevocationIsHandledAndRaised)
{
    clinic->revokeDevice(workstation.deviceId, false);

    const auto outcome = runToEnd(engine->reconcileNow());

    // Unlike syncNow, reconcileNow raises the revocation to its caller, after the callback has run
    // and the engine has stopped.
    EXPECT_TRUE(failureAs<DesktopDeviceRevokedException>(outcome.failure));
    EXPECT_EQ(revocations, std::vector<bool>{false});
    EXPECT_TRUE(engine->isStopped());
}

TEST(SyncEngineReasonTest, TransportErrorsAreStoredOnOneShortLine)
{
    const QString longText(250, QLatin1Char('x'));
    const QString reason = SyncEngine::transportErrorReason(
        std::make_exception_ptr(std::runtime_error("first\nsecond")));
    // The line break becomes a space, and the exception's type appears without its namespace.
    EXPECT_EQ(reason, QStringLiteral("transport_error:runtime_error:first second"));
    const QString cut = SyncEngine::transportErrorReason(
        std::make_exception_ptr(std::runtime_error(longText.toStdString())));
    // Only the message is cut: 250 characters become 200 plus an ellipsis, and the prefix does not
    // count towards the limit.
    EXPECT_EQ(
        cut, QStringLiteral("transport_error:runtime_error:") + longText.left(200) + QChar(0x2026));
}

TEST(SyncEngineReasonTest, ARevokedVerdictAsksForAWipeOnlyWithATrueFlag)
{
    // The flag may sit under a top-level "details" or under "error". It must be a JSON boolean, so
    // the string "true" does not ask for a wipe, and text that can't be parsed gives false instead
    // of throwing.
    const std::pair<const char *, bool> cases[] = {
        {R"({"details":{"wipe_required":true}})", true},
        {R"({"error":{"details":{"wipe_required":true}}})", true},
        {R"({"error":{"details":{"wipe_required":"true"}}})", false},
        {R"({"details":{"wipe_required":false}})", false},
        {"", false},
        {"{not json", false},
    };
    for (const auto &[raw, wipe] : cases)
        EXPECT_EQ(SyncEngine::wipeRequiredOf(QString::fromLatin1(raw)), wipe) << raw;
}

}  // namespace
}  // namespace navira
