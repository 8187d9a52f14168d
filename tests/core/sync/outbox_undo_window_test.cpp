/*
 * Checks when a queued outbox action can still be taken back. Rows are enqueued with a 30 second
 * hold, the test clock is moved or the row's state is changed, and the withdrawal then either
 * deletes the row or leaves it in place. A refusal can come from the row itself, once claimed,
 * released or past its hold, or from a newer open row. The last test covers creations queued
 * without a hold, which are withdrawn by entity id.
 */
#include "support/sync/outbox_fixture.h"

namespace navira {
namespace {

using namespace std::chrono_literals;

class OutboxUndoWindowTest : public OutboxFixture
{
public:
    QString held(OutboxDraft d) { return enqueue(d, {30s, std::nullopt}); }
    bool withdraw(const QString &id, QStringList guards = {})
    {
        return await(outbox->withdrawUndoableAction(id, std::move(guards)));
    }
};

TEST_F(OutboxUndoWindowTest, AnUndoneActionNeverReachesAPush)
{
    const QString booking = held(draft("CreateAppointment",
                                       "appointment",
                                       "apt-1",
                                       R"({"therapist_profile_id":"t","type":"IN_PERSON"})"));
    // Ten seconds into the 30 second hold the row exists but no batch offers it.
    advance(10);
    EXPECT_TRUE(batchIds().empty());
    EXPECT_TRUE(withdraw(booking));
    EXPECT_FALSE(row(booking));
    // Now 70 seconds after queueing, so the hold would be over: the empty batch proves the row is
    // gone, not merely held. A push that still remembers the id cannot claim it either.
    advance(60);
    EXPECT_TRUE(batchIds().empty());
    EXPECT_FALSE(await(outbox->markPushing(booking)));
}

TEST_F(OutboxUndoWindowTest, AnActionSentOrReleasedCanNoLongerBeUndone)
{
    struct Case
    {
        const char *name;
        std::function<void(OutboxUndoWindowTest &, const QString &)> step;
    };
    const Case cases[] = {
        {"claimed by a push",
         [](OutboxUndoWindowTest &t, const QString &id) {
             t.advance(30);
             ASSERT_TRUE(t.await(t.outbox->markPushing(id)));
             // Back to 10 seconds after queueing, inside the hold again, so the refusal must come
             // from the claim and not from the time.
             t.clock->advance(-std::chrono::seconds(20));
         }},
        {"sent and failed",
         [](OutboxUndoWindowTest &t, const QString &id) {
             t.advance(30);
             ASSERT_TRUE(t.await(t.outbox->markPushing(id)));
             t.setStatus(id, "queued");
             // Neither status nor clock can explain this refusal: the row is queued again and its
             // hold is running, but it has been claimed once.
             t.clock->advance(-std::chrono::seconds(20));
         }},
        {"released by send now",
         [](OutboxUndoWindowTest &t, const QString &id) {
             EXPECT_TRUE(t.await(t.outbox->releaseUndoWindow(id)));
             EXPECT_EQ(t.row(id)->notBeforeAt, std::nullopt);
             EXPECT_FALSE(t.await(t.outbox->releaseUndoWindow(id)));
         }},
        {"hold passed",
         [](OutboxUndoWindowTest &t, const QString &) {
             t.advance(30);
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = held(confirm("apt", qPrintable(QStringLiteral("a%1").arg(++n))));
        c.step(*this, id);
        EXPECT_FALSE(withdraw(id));
        EXPECT_TRUE(row(id));
    }
    // The released row goes with the next push, hold or not.
    EXPECT_EQ(batchIds().size(), 3u);
}

struct NewerCase
{
    const char *name;
    // The newer row: its entity, status and whether it depends on the first.
    const char *entity;
    const char *status;
    bool dependsOnFirst;
    // Entity ids whose open rows also block the undo, besides the row's own entity.
    QStringList guards;
    // Expected outcome of withdrawing the first row, not the newer one.
    bool withdrawn;
};

TEST_F(OutboxUndoWindowTest, ANewerOpenActionOnTheSameRecordBlocksTheUndo)
{
    const NewerCase cases[] = {
        {"same entity queued", "apt-1", "queued", false, {}, false},
        {"same entity blocked", "apt-1", "blocked", false, {}, false},
        {"same entity conflicted", "apt-1", "conflicted", false, {}, false},
        {"same entity pushing", "apt-1", "pushing", false, {}, false},
        {"same entity rejected", "apt-1", "rejected", false, {}, true},
        {"same entity discarded", "apt-1", "discarded", false, {}, true},
        {"same entity accepted", "apt-1", "accepted", false, {}, true},
        {"other entity", "apt-2", "queued", false, {}, true},
        {"other entity depending on it", "apt-2", "queued", true, {}, false},
        {"other entity among the guards", "apt-2", "queued", false, {"apt-9", "apt-2"}, false},
    };
    for (const NewerCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reuses the ids "first" and "newer", so the rows of the previous case have to
        // go.
        for (const auto &r : rows())
            await(database->write([id = r.clientActionId](sql::Connection &db) {
                db.execute("DELETE FROM sync_outbox WHERE client_action_id = ?", id);
            }));
        const QString first = held(confirm("apt-1", "first"));
        // One second makes the second row newer by its creation time while the first is still
        // held.
        advance(1);
        OutboxDraft newer = confirm(c.entity, "newer");
        if (c.dependsOnFirst)
            newer.dependsOnActionIds = {first};
        held(newer);
        setStatus(QStringLiteral("newer"), c.status);

        EXPECT_EQ(withdraw(first, c.guards), c.withdrawn);
        EXPECT_EQ(row(first).has_value(), !c.withdrawn);
    }
}

TEST_F(OutboxUndoWindowTest, WithinOneSecondTheLaterInsertIsTheNewer)
{
    // The ids sort against the insertion order, so a tie broken by id would pick the wrong row as
    // the newer.
    const QString earlier = held(confirm("apt-1", "z-earlier"));
    const QString later = held(confirm("apt-1", "a-later"));
    ASSERT_EQ(row(earlier)->createdAtLocal, row(later)->createdAtLocal);
    EXPECT_FALSE(withdraw(earlier));
    EXPECT_TRUE(withdraw(later));
    // With the later row gone nothing newer is left, and the same call that was refused now
    // succeeds.
    EXPECT_TRUE(withdraw(earlier));
}

TEST_F(OutboxUndoWindowTest, AnUnsentWaitlistCreationIsDropped)
{
    const QString create = enqueue(draft("CreateWaitlistEntry",
                                         "waitlist_entry",
                                         "w-1",
                                         R"({"patient_id":"p-1","source":"PHONE"})"));
    EXPECT_TRUE(await(outbox->withdrawUnsentCreate(QStringLiteral("w-1"))));
    EXPECT_FALSE(row(create));
    const QString sent = enqueue(draft("CreateWaitlistEntry",
                                       "waitlist_entry",
                                       "w-2",
                                       R"({"patient_id":"p-1","source":"PHONE"})"));
    // A pushing row may already have reached the server, so dropping it locally could lose track
    // of a real entry.
    setStatus(sent, "pushing");
    EXPECT_FALSE(await(outbox->withdrawUnsentCreate(QStringLiteral("w-2"))));
    EXPECT_TRUE(row(sent));
}

}  // namespace
}  // namespace navira
