/*
 * Checks that activeDeskActorProvider reports the desk's actor again after rows change and when
 * grants run out. The container gets the fixture's mirror database, its manual clock and a manual
 * timer source. Time moves when a test advances it, while database answers are waited for with the
 * event loop running.
 */
#include "desk_actor_fixture.h"

#include "core/config/secret_store.h"
#include "core/db/local_database_providers.h"
#include "core/session/session_providers.h"
#include "core/time/clinic_time_providers.h"
#include "foundation/time/manual_timer_source.h"
#include "support/hang_limit.h"

#include <QTest>

namespace navira {
namespace {

class ActiveDeskActorTest : public DeskActorFixture
{
public:
    void SetUp() override
    {
        // The overrides are set before a test first reads the provider, so it resolves against the
        // fixture's data and time.
        container.overrideWithValue(db::localDatabaseProvider, database);
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
        container.overrideWithValue(timerSourceProvider, std::shared_ptr<TimerSource>(timers));
    }
    // Runs before the base fixture's destructor closes the database, so the provider's state is
    // dropped while the mirror is still open.
    void TearDown() override { container.invalidate(activeDeskActorProvider); }

    // Waits until the provider's state satisfies `accept` (resolutions run on the database
    // worker, so they finish after the event loop turns).
    template<typename Accept>
    bool waitFor(Accept accept)
    {
        // Reads the provider anew on each poll and returns false at the limit, so callers wrap it
        // in ASSERT_TRUE.
        return QTest::qWaitFor([&] { return accept(container.read(activeDeskActorProvider)); },
                               navira::testing::kHangLimitMs);
    }

    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(*clock);
    state::ProviderContainer container;
};

TEST_F(ActiveDeskActorTest, FollowsChangesAndTheGrantsExpiry)
{
    // The first read starts the resolution and returns at once with a state that is not resolved
    // yet.
    EXPECT_FALSE(container.read(activeDeskActorProvider).resolved);
    ASSERT_TRUE(waitFor([](const ActiveDeskActor &s) { return s.resolved; }));
    EXPECT_EQ(container.read(activeDeskActorProvider).actor, std::nullopt);

    addConnection("dev", "c1", "u1", snapshot());
    // The expiry lies one minute after the fixture's start at 08:30:00.
    await(repository->captureGrants("c1", snapshot("s1", 1, "2026-03-01T08:31:00Z"), "r", "u2"));
    ASSERT_TRUE(waitFor([](const ActiveDeskActor &s) {
        return s.actor && s.actor->userId == "u2" && s.actor->grantsValid;
    }));
    EXPECT_EQ(container.read(activeDeskActorProvider).actor->permissions,
              QSet<QString>{"appointments.*"});

    // Nothing is written when the grants expire; the provider sees it at that moment.
    timers->advance(std::chrono::seconds(59));
    EXPECT_TRUE(container.read(activeDeskActorProvider).actor->grantsValid);
    // Brings the clock to exactly 08:31:00. The moment of expiry already counts as expired, while
    // 08:30:59 was still valid.
    timers->advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitFor([](const ActiveDeskActor &s) { return !s.actor->grantsValid; }));
    EXPECT_TRUE(container.read(activeDeskActorProvider).actor->permissions.isEmpty());
    EXPECT_EQ(container.read(activeDeskActorProvider).actor->userId, "u2");
}

TEST_F(ActiveDeskActorTest, TheRepositoryProviderUsesTheContainersDatabase)
{
    container.overrideWithValue(platformChannelsProvider, &channels);
    const auto provided = container.read(deskActorRepositoryProvider);
    addConnection("dev", "c1", "u1", snapshot());
    // No grants were captured, so the user comes from the connection row.
    EXPECT_EQ(await(provided->resolveActor())->userId, "u1");
}

}  // namespace
}  // namespace navira
