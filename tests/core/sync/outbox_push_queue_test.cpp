/*
 * Checks how the outbox repository picks, claims, retries, blocks and recovers rows on their way
 * to the server. The tests enqueue drafts, put rows into the states they need by hand, and compare
 * the next batch and the stored columns with what is expected. markPushing() claims a due row; a
 * failure then leaves it failed with a retry time or blocked for good, and a failed row returns to
 * the batch once its time is reached. Tests move the clock with advance(), which makes waits exact
 * to the second. The retry ladder and the query plans of two statements are checked alongside.
 */
#include "support/sync/outbox_fixture.h"

#include "core/db/utc_iso_text.h"
#include "core/sync/sync_retry_policy.h"

#include <QSet>

namespace navira {
namespace {

using namespace std::chrono_literals;

class OutboxPushQueueTest : public OutboxFixture
{
public:
    // Queues `count` confirmations named prefix0, prefix1, ..., one second apart.
    void queueMany(int count, const char *prefix = "r", const OutboxDraftScope &s = scope())
    {
        for (int i = 0; i < count; ++i) {
            OutboxDraft d = draft("ConfirmAppointment", "appointment", "a", "{}", s);
            d.clientActionId = QString::fromLatin1(prefix) + QString::number(i);
            enqueue(d);
            // The step gives each row its own creation second, so batch order follows the index.
            // It also leaves the clock `count` seconds later for the caller.
            advance(1);
        }
    }
    // The ids in `dependencies` need not belong to existing rows; tests use that to queue an
    // action whose dependency is missing.
    QString queueDependent(const char *id, QStringList dependencies)
    {
        OutboxDraft d = confirm("a", id);
        d.dependsOnActionIds = std::move(dependencies);
        return enqueue(d);
    }
    // Requires a row that exists and already has a server response, since both optionals are read
    // unchecked.
    json::Json response(const QString &id)
    {
        return json::parse(row(id)->serverResponseJson.value());
    }
};

// The hold ends on its exact second: after 29 of the 30 seconds the row is still out of the batch,
// after 30 it is in. The claim honours the hold as well, so markPushing() refuses the row even
// when it is called without going through a batch.
TEST_F(OutboxPushQueueTest, AHeldRowWaitsForItsHold)
{
    const QString id = enqueue(confirm("a-1"), {30s, std::nullopt});
    EXPECT_TRUE(batchIds().empty());
    EXPECT_FALSE(await(outbox->markPushing(id)));
    advance(29);
    EXPECT_TRUE(batchIds().empty());
    advance(1);
    EXPECT_EQ(batchIds(), std::vector<QString>{id});
}

TEST_F(OutboxPushQueueTest, DueRowsComeByPriorityThenCreationThenInsertion)
{
    enqueue(confirm("a", "late"));
    advance(1);
    // Three rows in the same second keep their insertion order.
    for (const char *id : {"s-b", "s-a", "s-c"})
        enqueue(confirm("a", id));
    advance(1);
    // Created after the four rows above, so only its priority can bring it to the front.
    const QString urgent = enqueue(confirm("a", "urgent"));
    db::SyncOutboxCompanion raise;
    raise.priority = qint64(10);
    setRow(urgent, raise);
    // A failed row whose retry time has come is due; one still waiting is not.
    const QString retried = enqueue(confirm("a", "retried"));
    const QString waiting = enqueue(confirm("a", "waiting"));
    db::SyncOutboxCompanion failedDue;
    failedDue.status = QStringLiteral("failed");
    // A retry time equal to the current time already counts as due.
    failedDue.nextRetryAt = clock->now();
    setRow(retried, failedDue);
    db::SyncOutboxCompanion failedLater = failedDue;
    failedLater.nextRetryAt = clock->now() + 5s;
    setRow(waiting, failedLater);
    // Rows in other states are never due.
    for (const char *status : {"pushing", "blocked", "accepted", "conflicted"}) {
        const QString other = enqueue(confirm("a", status));
        setStatus(other, status);
    }

    // The s- rows come back as b, a, c, which shows that ties are broken by insertion and not by
    // id. The retried row is last because it is the newest of the due rows, and its failed status
    // gives it no precedence.
    EXPECT_EQ(batchIds(), (std::vector<QString>{urgent, "late", "s-b", "s-a", "s-c", retried}));
}

TEST_F(OutboxPushQueueTest, TheBatchIsCutBeforeTheDependencyFilter)
{
    const QString create = enqueue([] {
        OutboxDraft d = draft("CreatePatient", "patient", "p-1", R"({"phone":"0912"})");
        d.clientActionId = QStringLiteral("create");
        return d;
    }());
    // While pushing, the create is neither due itself nor finished, so rows depending on it have
    // to wait.
    setStatus(create, "pushing");
    advance(1);
    queueMany(30);
    // Three of the first 25 due rows wait on the create that the server has not answered.
    for (const char *id : {"r2", "r10", "r24"}) {
        db::SyncOutboxCompanion dependent;
        dependent.dependsOnActionIdsJson = QStringLiteral(R"(["create"])");
        setRow(QString::fromLatin1(id), dependent);
    }
    const std::vector<QString> batch = batchIds();
    // The cut takes r0 to r24, and dropping the three waiting rows leaves 25 - 3 = 22. The rows
    // r25 to r29 are not pulled up to fill the gaps.
    EXPECT_EQ(batch.size(), 22u);
    const QSet<QString> chosen(batch.begin(), batch.end());
    for (const char *id : {"r2", "r10", "r24", "r25", "r29"})
        EXPECT_FALSE(chosen.contains(QString::fromLatin1(id))) << id;
    // Waiting on an unfinished dependency leaves the row's status as it was, so a later batch can
    // pick it up.
    EXPECT_EQ(row(QStringLiteral("r2"))->status, u"queued");

    setStatus(create, "accepted");
    // With the create accepted all 30 rows can go, and the limit of 25 is what holds the batch
    // back.
    EXPECT_EQ(batchIds().size(), 25u);
}

TEST_F(OutboxPushQueueTest, DeadAndMissingDependenciesBlockWaitingOnesSkip)
{
    for (const auto &[id, status] : {std::pair{"rejected-dep", "rejected"},
                                     std::pair{"failed-dep", "failed"},
                                     std::pair{"accepted-dep", "accepted"}}) {
        enqueue(confirm("other", id));
        setStatus(QString::fromLatin1(id), status);
    }
    db::SyncOutboxCompanion later;
    later.nextRetryAt = clock->now() + 1h;
    // The retry an hour away keeps the failed dependency itself out of the batch expected below.
    setRow(QStringLiteral("failed-dep"), later);

    const QString onRejected = queueDependent("on-rejected", {"rejected-dep"});
    const QString onMissing = queueDependent("on-missing", {"accepted-dep", "nobody"});
    const QString onBoth = queueDependent("on-both", {"nobody", "rejected-dep"});
    const QString onFailed = queueDependent("on-failed", {"failed-dep"});
    const QString onAccepted = queueDependent("on-accepted", {"accepted-dep"});
    const QString badJson = enqueue(confirm("a", "bad-json"));
    db::SyncOutboxCompanion broken;
    broken.dependsOnActionIdsJson = QStringLiteral("[not json");
    setRow(badJson, broken);

    // A dependency list that cannot be parsed counts as no dependencies, so that row goes out.
    // This call also blocks the rows checked next, so it has to come before them.
    EXPECT_EQ(batchIds(), (std::vector<QString>{onAccepted, badJson}));

    // The clock has not moved since the batch was built, so this is the exact time stored in the
    // blocked rows.
    const QString blockedAt = db::utcIsoText(clock->now());
    EXPECT_EQ(row(onRejected)->status, u"blocked");
    // Comparing the dumped text fixes the order of the keys as well as their values.
    EXPECT_EQ(
        json::dump(response(onRejected)),
        R"({"reason":"dependency_terminal_state","dependency_statuses":{"rejected-dep":"rejected"},"blocked_at":")"
            + json::utf8(blockedAt) + "\"}");
    EXPECT_EQ(json::dump(response(onMissing)["dependency_statuses"]),
              R"({"accepted-dep":"accepted","nobody":"missing"})");
    EXPECT_EQ(response(onMissing)["reason"], "dependency_missing");
    // When one dependency is missing and another is rejected, the terminal state decides the
    // reason. The missing one is then listed with an empty status, not with "missing" as in the
    // row above.
    EXPECT_EQ(json::dump(response(onBoth)["dependency_statuses"]),
              R"({"nobody":"","rejected-dep":"rejected"})");
    EXPECT_EQ(response(onBoth)["reason"], "dependency_terminal_state");
    EXPECT_FALSE(row(onBoth)->nextRetryAt);
    // A failed dependency may still be retried, so its dependent waits unchanged instead of being
    // blocked.
    EXPECT_EQ(row(onFailed)->status, u"queued");
    EXPECT_FALSE(row(onFailed)->serverResponseJson);
}

TEST_F(OutboxPushQueueTest, ALongDependencyListCountsToItsLastEntry)
{
    // More dependencies than one lookup takes; those at the end decide as much as the first.
    QStringList accepted;
    for (int i = 0; i < 40; ++i) {
        OutboxDraft d = confirm("other");
        d.clientActionId = QStringLiteral("dep-%1").arg(i);
        accepted << enqueue(d);
        setStatus(accepted.back(), "accepted");
    }
    const QString lateDependency = enqueue(confirm("other", "late-dep"));
    const QString allAccepted = queueDependent("all-accepted", accepted);
    const QString lastMissing = queueDependent("last-missing", accepted + QStringList{"nobody"});
    // Has 39 accepted dependencies and, at the end, one that is still queued, so a check that
    // stopped early would let it go.
    const QString lastWaiting
        = queueDependent("last-waiting", accepted.mid(0, 39) + QStringList{lateDependency});

    // The late dependency is an ordinary due row, and it comes first because it was inserted
    // before its dependents.
    EXPECT_EQ(batchIds(), (std::vector<QString>{lateDependency, allAccepted}));
    EXPECT_EQ(row(lastMissing)->status, u"blocked");
    EXPECT_EQ(response(lastMissing)["reason"], "dependency_missing");
    // The stored statuses cover the whole list, 40 accepted entries and the missing one, not just
    // the entry that caused the block.
    EXPECT_EQ(response(lastMissing)["dependency_statuses"].size(), 41u);
    EXPECT_EQ(response(lastMissing)["dependency_statuses"]["dep-39"], "accepted");
    EXPECT_EQ(row(lastWaiting)->status, u"queued");
}

// Rows of two devices are due together, but a batch carries one identity. The oldest due row
// decides which, so the new device's rows wait until the old device's have left the queue.
TEST_F(OutboxPushQueueTest, OnlyTheFirstIdentityGroupGoes)
{
    queueMany(2, "old", scope("device-old"));
    queueMany(2, "new", scope("device-new"));
    EXPECT_EQ(batchIds(), (std::vector<QString>{"old0", "old1"}));
    setStatus(QStringLiteral("old0"), "accepted");
    setStatus(QStringLiteral("old1"), "accepted");
    EXPECT_EQ(batchIds(), (std::vector<QString>{"new0", "new1"}));
}

TEST_F(OutboxPushQueueTest, RowsOfAnotherUserWaitForTheirSession)
{
    queueMany(1, "mine", scope("device-1", "user-1"));
    queueMany(1, "theirs", scope("device-1", "user-2"));
    EXPECT_EQ(batchIds().size(), 2u);  // no connection: every author's rows
    // Once a connection exists its user becomes the push session, and only that user's rows are
    // due from then on.
    addConnection(QStringLiteral("device-1"),
                  QStringLiteral("clinic-1"),
                  QStringLiteral("user-1"),
                  snapshot());
    EXPECT_EQ(await(outbox->pushSessionUserId()), QStringLiteral("user-1"));
    EXPECT_EQ(batchIds(), std::vector<QString>{"mine0"});
}

TEST_F(OutboxPushQueueTest, AClaimIsTakenOnce)
{
    const QString id = enqueue(confirm("a"));
    const Instant claimedAt = clock->now();
    // Two claims issued together: the database runs them one after the other.
    auto first = outbox->markPushing(id);
    auto second = outbox->markPushing(id);
    const bool a = await(std::move(first));
    const bool b = await(std::move(second));
    // Exactly one claim must win, whichever it is. The attempt count of 1 below shows that the
    // losing claim left no trace on the row.
    EXPECT_NE(a, b);
    const auto claimed = row(id);
    EXPECT_EQ(claimed->status, u"pushing");
    EXPECT_EQ(claimed->attemptCount, 1);
    EXPECT_EQ(claimed->firstAttemptedAt, claimedAt);
    EXPECT_EQ(claimed->lastAttemptedAt, claimedAt);
    // Claiming an id that has no row is reported as a failed claim.
    EXPECT_FALSE(await(outbox->markPushing(QStringLiteral("gone"))));

    // A retry keeps the first attempt time and counts on.
    await(outbox->markRetryableFailure(id, clock->now(), QStringLiteral("network_unavailable")));
    advance(10);
    EXPECT_TRUE(await(outbox->markPushing(id)));
    EXPECT_EQ(row(id)->firstAttemptedAt, claimedAt);
    EXPECT_EQ(row(id)->lastAttemptedAt, clock->now());
    EXPECT_EQ(row(id)->attemptCount, 2);
}

TEST(SyncRetryPolicyTest, LadderAndAttemptLimit)
{
    const Instant from = Instant::fromUnixSeconds(1'000);
    // Each pair is an attempt number and its wait in seconds. Attempts below 1 use the shortest
    // wait, and from 5 on the wait stays at 900, so attempt 3 waits 60 seconds and attempt 30
    // waits 900.
    const std::pair<qint64, qint64> ladder[]
        = {{-1, 1}, {0, 1}, {1, 5}, {2, 15}, {3, 60}, {4, 300}, {5, 900}, {6, 900}, {30, 900}};
    for (const auto &[attempt, wait] : ladder)
        EXPECT_EQ(SyncRetryPolicy::nextRetryAt(attempt, from), from + std::chrono::seconds(wait))
            << attempt;
    // Attempt 30 is the last one within the limit; 31 reaches it.
    EXPECT_FALSE(SyncRetryPolicy::reachesAttemptLimit(30));
    EXPECT_TRUE(SyncRetryPolicy::reachesAttemptLimit(31));
}

TEST_F(OutboxPushQueueTest, FailuresWaitOrBlock)
{
    const QString id = enqueue(confirm("a"));
    ASSERT_TRUE(await(outbox->markPushing(id)));
    // Attempt 30 is at the top of the ladder, so the wait is 900 seconds even though the row has
    // been tried once.
    const Instant retryAt = SyncRetryPolicy::nextRetryAt(30, clock->now());
    await(outbox->markRetryableFailure(id, retryAt, QStringLiteral(R"({"status":"retry_later"})")));
    auto failed = row(id);
    EXPECT_EQ(failed->status, u"failed");
    EXPECT_EQ(failed->nextRetryAt, clock->now() + 900s);
    // A retryable failure stores the given text as it is, while the terminal one below wraps its
    // text as the source inside a new object.
    EXPECT_EQ(failed->serverResponseJson, QStringLiteral(R"({"status":"retry_later"})"));
    EXPECT_EQ(failed->attemptCount, 1);
    advance(899);
    EXPECT_TRUE(batchIds().empty());
    advance(1);
    EXPECT_EQ(batchIds(), std::vector<QString>{id});

    ASSERT_TRUE(await(outbox->markPushing(id)));
    await(outbox->markTerminalFailure(id, QStringLiteral("missing_push_result")));
    const auto blocked = row(id);
    EXPECT_EQ(blocked->status, u"blocked");
    // A blocked row carries no retry time, so the passing of time alone does not make it due.
    EXPECT_FALSE(blocked->nextRetryAt);
    EXPECT_EQ(blocked->lastAttemptedAt, clock->now());
    EXPECT_EQ(
        json::dump(response(id)),
        R"({"reason":"retry_attempt_limit_exceeded","source":"missing_push_result","blocked_at":")"
            + json::utf8(db::utcIsoText(clock->now())) + "\"}");
    EXPECT_TRUE(batchIds().empty());
}

TEST_F(OutboxPushQueueTest, ARowLeftPushingByACrashIsDueAgainWithItsKey)
{
    const QString id = enqueue(confirm("a"));
    // Read before the crash to compare with the key of the repeated push. An unchanged key lets a
    // receiver recognise an action it has already handled.
    const QString key = row(id)->idempotencyKey;
    ASSERT_TRUE(await(outbox->markPushing(id)));

    // The process dies mid-push; a new one opens the same mirror.
    await(database->close());
    database = openDatabase();
    // The old repository was built over the closed database, so it has to be replaced before the
    // next outbox call.
    remakeOutbox();
    advance(60);

    const auto pushing = await(outbox->pushingActions());
    ASSERT_EQ(pushing.size(), 1u);
    EXPECT_EQ(pushing.front().clientActionId, id);
    await(outbox->recoverInterruptedPushes());
    const auto recovered = row(id);
    EXPECT_EQ(recovered->status, u"failed");
    // Having no retry time makes the failed row due at once. The interrupted push still counts as
    // an attempt.
    EXPECT_FALSE(recovered->nextRetryAt);
    EXPECT_EQ(recovered->attemptCount, 1);
    EXPECT_EQ(recovered->updatedAtLocal, clock->now());
    const auto batch = await(outbox->nextPushBatch());
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch.front().idempotencyKey, key);
}

TEST_F(OutboxPushQueueTest, RequeueResetAndStaleCleanUp)
{
    queueMany(5);
    // The rows become one case each: r0 blocked, r1 failed and backing off, r2 conflicted without
    // a conflict row, r3 conflicted with one, and r4 left queued.
    setStatus(QStringLiteral("r0"), "blocked");
    db::SyncOutboxCompanion failed;
    failed.status = QStringLiteral("failed");
    failed.attemptCount = qint64(4);
    failed.nextRetryAt = clock->now() + 1h;
    setRow(QStringLiteral("r1"), failed);
    setStatus(QStringLiteral("r2"), "conflicted");
    setStatus(QStringLiteral("r3"), "conflicted");
    addConflict("k", "r3");

    // Clearing the backoff makes r1 due without forgiving its four attempts. The count returned is
    // of rows changed, so a second call finds none.
    EXPECT_EQ(await(outbox->resetTransientBackoff()), 1);
    EXPECT_FALSE(row(QStringLiteral("r1"))->nextRetryAt);
    EXPECT_EQ(row(QStringLiteral("r1"))->attemptCount, 4);
    EXPECT_EQ(await(outbox->resetTransientBackoff()), 0);

    // Requeueing takes r0, r1 and r2 and starts their attempts again from zero. r3 stays
    // conflicted because a conflict row still refers to it.
    EXPECT_EQ(await(outbox->requeueStuckActions()), 3);
    for (const char *id : {"r0", "r1", "r2"}) {
        EXPECT_EQ(row(QString::fromLatin1(id))->status, u"queued") << id;
        EXPECT_EQ(row(QString::fromLatin1(id))->attemptCount, 0) << id;
    }
    EXPECT_EQ(row(QStringLiteral("r3"))->status, u"conflicted");

    // Rows an older release queued for entity types no action has any more.
    db::SyncOutboxCompanion stale;
    stale.entityType = QStringLiteral("ui_preferences");
    stale.status = QStringLiteral("rejected");
    setRow(QStringLiteral("r4"), stale);
    EXPECT_EQ(await(outbox->discardStaleUiPreferenceRows()), 1);
    EXPECT_EQ(row(QStringLiteral("r4"))->status, u"discarded");
    // The row is already discarded, so repeating the clean-up changes nothing.
    EXPECT_EQ(await(outbox->discardStaleUiPreferenceRows()), 0);
}

TEST_F(OutboxPushQueueTest, TheDueRowsQueryReadsThroughTheStatusIndex)
{
    // The statement has one form for all authors and one for a single user, and both have to use
    // the index.
    for (bool byUser : {false, true}) {
        const QStringList plan = await(database->read([byUser](sql::Connection &c) {
            QStringList lines;
            auto statement = c.prepare(QStringLiteral("EXPLAIN QUERY PLAN ")
                                       + OutboxRepository::duePushRowsSql(byUser));
            // The bound values do not matter, because EXPLAIN QUERY PLAN describes the plan
            // without running the query.
            statement.bindInt64(1, 0);
            if (byUser)
                statement.bindText(2, QStringView(u"u"));
            // Column 3 of the plan output holds the readable description of each step.
            while (statement.step())
                lines << statement.text(3);
            return lines;
        }));
        SCOPED_TRACE(plan.join(u" | ").toStdString());
        qsizetype searches = 0;
        for (const QString &line : plan) {
            EXPECT_FALSE(line.startsWith(u"SCAN sync_outbox"));
            if (line.contains(u"USING INDEX sync_outbox_status_priority_created_idx"))
                ++searches;
        }
        // The index must serve two separate searches, so a plan that uses it only once fails too.
        EXPECT_EQ(searches, 2);
    }
}

TEST_F(OutboxPushQueueTest, TheDependencyLookupFindsEachRowByItsKey)
{
    const QStringList plan = await(database->read([](sql::Connection &c) {
        QStringList lines;
        auto statement = c.prepare(QStringLiteral("EXPLAIN QUERY PLAN ")
                                   + OutboxRepository::dependencyStatusesSql());
        while (statement.step())
            lines << statement.text(3);
        return lines;
    }));
    SCOPED_TRACE(plan.join(u" | ").toStdString());
    // Stops the test on an empty plan, since front() below needs at least one line.
    ASSERT_FALSE(plan.isEmpty());
    for (const QString &line : plan)
        EXPECT_FALSE(line.startsWith(u"SCAN sync_outbox"));
    // The first step must be an index search on an equal client_action_id, so the cost of the
    // lookup follows the number of dependencies and not the size of the outbox.
    EXPECT_TRUE(plan.front().startsWith(u"SEARCH sync_outbox USING INDEX"));
    EXPECT_TRUE(plan.front().contains(u"(client_action_id=?)"));
}

}  // namespace
}  // namespace navira
