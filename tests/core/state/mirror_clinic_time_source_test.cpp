/*
 * Checks how the clinic's time zone and the server clock offset follow the rows of the local
 * database. The fixture binds the real time source into a container over a test database; tests
 * write reference records and connection rows, then let the event loop run until the providers
 * show the expected value. A new connection row is noticed by itself, but a reference record is
 * not. Records are therefore stored before the connection row, or followed by a raised sync
 * refresh.
 */
#include "core/state/mirror_clinic_time_source.h"
#include "core/db/local_database_fixture.h"
#include "core/db/local_database_providers.h"
#include "core/db/reference_cache_repository.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/state/sync_refresh_counter.h"
#include "core/time/clinic_time_providers.h"
#include "support/hang_limit.h"

#include <gtest/gtest.h>

#include <QTest>

namespace navira {
namespace {

using namespace std::chrono_literals;

const Instant kConnectedAt = *Instant::parseIso(u"2026-12-01T08:00:00Z");

// The clinic time providers over the mirror, bound as the desk binds them.
class MirrorClinicTimeSourceTest : public db::LocalDatabaseFixture
{
protected:
    void SetUp() override
    {
        // Both overrides must precede the read below, which creates the database from the
        // environment given here.
        container.overrideWithValue(db::localDatabaseEnvironmentProvider, environment());
        container.overrideWith(clinicTimeSourceProvider, makeMirrorClinicTimeSource);
        database = container.read(db::localDatabaseProvider);
    }
    void TearDown() override { await(database->close()); }

    // The row id is built from the clinic id, "c1" giving "c1-device", so a test with two clinics
    // gets two distinct rows.
    void connect(const QString &clinicId, bool active, Instant connectedAt = kConnectedAt)
    {
        db::ClinicConnectionsCompanion k;
        k.id = clinicId + QStringLiteral("-device");
        k.clinicId = clinicId;
        k.clinicName = QStringLiteral("کلینیک");
        k.locationId = QStringLiteral("loc-1");
        k.locationName = QStringLiteral("شعبه");
        k.userId = QStringLiteral("u-1");
        k.clinicMemberId = QStringLiteral("member-1");
        k.role = QStringLiteral("admin");
        k.permissionsJson = QStringLiteral("[]");
        k.mobilePolicyJson = QStringLiteral("{}");
        k.connectedAt = connectedAt;
        k.isActive = active;
        await(database->write([k](sql::Connection &c) {
            db::insert<db::ClinicConnectionsTable>(c, k);
            return 0;
        }));
    }
    // Reference-cache writes announce nothing.
    void store(const QString &clinicId, const QString &key, const QString &payload)
    {
        await(database->write([=](sql::Connection &c) {
            db::ReferenceCacheRepository::upsertIn(
                c, key, clinicId, QStringLiteral("loc-1"), payload, kConnectedAt);
            return 0;
        }));
    }
    // Puts the zone name into the JSON text as it is, without escaping: Asia/Dubai becomes
    // {"timezone":"Asia/Dubai"}.
    static QString zoneRecord(const char *zone)
    {
        return QStringLiteral("{\"timezone\":\"%1\"}").arg(QLatin1String(zone));
    }

    std::optional<QString> zone() { return container.read(clinicTimezoneProvider); }
    // Reads the provider again and again while events are processed, because the database answers
    // asynchronously. It returns false when the limit passes, which callers turn into a failure
    // with ASSERT_TRUE.
    bool zoneBecomes(const char *expected)
    {
        return QTest::qWaitFor([&] { return zone() == QString::fromLatin1(expected); },
                               navira::testing::kHangLimitMs);
    }
    bool offsetBecomes(Duration expected)
    {
        return QTest::qWaitFor(
            [&] { return container.read(serverClockOffsetProvider) == expected; },
            navira::testing::kHangLimitMs);
    }

    state::ProviderContainer container;
    std::shared_ptr<db::LocalDatabase> database;
};

TEST_F(MirrorClinicTimeSourceTest, TheZoneFollowsTheConnectionAndIsReadAgainAfterEachSync)
{
    // An empty mirror: the default zone, no offset.
    ASSERT_TRUE(zoneBecomes("Asia/Tehran"));
    EXPECT_EQ(container.read(serverClockOffsetProvider), Duration::zero());

    // A workstation set up: the bootstrap stores the clinic's record, then the connection row.
    store(QStringLiteral("c1"), kClinicReferenceKey, zoneRecord("Europe/Berlin"));
    // The offset is stored as text in microseconds: -1500000 is the -1500 ms expected below.
    store(QStringLiteral("c1"), kServerClockOffsetKey, QStringLiteral("-1500000"));
    // Taken before the connection exists, so the later check shows that this same object follows
    // the change of zone and need not be fetched again.
    const std::shared_ptr<ServerTime> serverTime = container.read(serverTimeProvider);
    connect(QStringLiteral("c1"), true);
    ASSERT_TRUE(zoneBecomes("Europe/Berlin"));
    ASSERT_TRUE(offsetBecomes(-1500ms));
    EXPECT_EQ(serverTime->zoneName(), QStringLiteral("Europe/Berlin"));

    // The record changes with a sync, which announces nothing but its run.
    std::vector<std::optional<QString>> zones;
    // Listening starts after Berlin has been reached, so the list holds later changes alone.
    const auto subscription = container.listen(
        clinicTimezoneProvider, [&](const std::optional<QString> &z) { zones.push_back(z); });
    store(QStringLiteral("c1"), kClinicReferenceKey, zoneRecord("America/New_York"));
    raiseSyncRefresh(container);
    ASSERT_TRUE(zoneBecomes("America/New_York"));
    // Straight from one zone to the other, never through none.
    EXPECT_EQ(zones, (std::vector<std::optional<QString>>{QStringLiteral("America/New_York")}));

    // A run that finds the same zone changes nothing.
    raiseSyncRefresh(container);
    // When nothing should change there is no value to wait for. The fixed wait runs the event loop
    // so that a repeated read can finish and would add a second entry if it notified.
    QTest::qWait(50);
    EXPECT_EQ(zones.size(), 1u);
}

TEST_F(MirrorClinicTimeSourceTest, WithoutAnActiveConnectionTheLatestOneGivesTheZone)
{
    store(QStringLiteral("old"), kClinicReferenceKey, zoneRecord("Asia/Dubai"));
    store(QStringLiteral("new"), kClinicReferenceKey, zoneRecord("Europe/Berlin"));
    // Neither connection is active, so the time decides: 30 November 08:00 UTC loses to 1 December
    // 08:00 UTC, and Berlin wins over Dubai. No offset record was stored for either, hence zero.
    connect(QStringLiteral("old"), false, kConnectedAt - 24h);
    connect(QStringLiteral("new"), false, kConnectedAt);
    ASSERT_TRUE(zoneBecomes("Europe/Berlin"));
    EXPECT_EQ(container.read(serverClockOffsetProvider), Duration::zero());
}

}  // namespace
}  // namespace navira
