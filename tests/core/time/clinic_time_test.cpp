#include "core/time/clinic_time.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "foundation/time/manual_timer_source.h"
#include "support/task_outcome.h"
#include "time_test_support.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <map>

namespace navira {
namespace {

using namespace std::chrono_literals;
using time_test::at;

struct ReferenceCase
{
    std::optional<QString> payload;
    QString zone;
};

TEST(ClinicTimezoneFromReference, FallsBackToTehranForAnythingButANonBlankText)
{
    const QString tehran = QStringLiteral("Asia/Tehran");
    const ReferenceCase cases[] = {
        {std::nullopt, tehran},
        {QString(), tehran},
        {QStringLiteral("   "), tehran},
        {QStringLiteral("null"), tehran},
        {QStringLiteral("{not json"), tehran},
        {QStringLiteral("[\"Europe/Berlin\"]"), tehran},
        {QStringLiteral("\"Europe/Berlin\""), tehran},
        {QStringLiteral("{\"name\":\"کلینیک\"}"), tehran},
        {QStringLiteral("{\"timezone\":\"\"}"), tehran},
        {QStringLiteral("{\"timezone\":\"  \"}"), tehran},
        {QStringLiteral("{\"timezone\":35}"), tehran},
        {QStringLiteral("{\"timezone\":null}"), tehran},
        {QStringLiteral("{\"timezone\":\"Europe/Berlin\"}"), QStringLiteral("Europe/Berlin")},
        {QStringLiteral("{\"timezone\":\"  Asia/Dubai \"}"), QStringLiteral("Asia/Dubai")},
        // Not looked up here: an unknown name is passed on as it is.
        {QStringLiteral("{\"timezone\":\"Mars/Base\"}"), QStringLiteral("Mars/Base")},
    };
    for (const ReferenceCase &c : cases) {
        SCOPED_TRACE(c.payload.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(clinicTimezoneFromReference(c.payload), c.zone);
    }
}

struct OffsetCase
{
    std::optional<QString> text;
    Duration offset;
};

TEST(ServerClockOffsetEntry, DecimalMicrosecondsOrZero)
{
    const OffsetCase cases[] = {
        {QStringLiteral("-1500000"), -1500ms},
        {QStringLiteral("250"), 250us},
        {QStringLiteral("0"), 0us},
        {std::nullopt, 0us},
        {QString(), 0us},
        {QStringLiteral("1.5"), 0us},
        {QStringLiteral("soon"), 0us},
        {QStringLiteral("99999999999999999999"), 0us},
    };
    for (const OffsetCase &c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(parseServerClockOffset(c.text), c.offset);
    }
}

// The connection rows and reference cache as plain data.
class FakeClinicTimeSource : public ClinicTimeSource
{
public:
    std::optional<ClinicConnectionScope> active;
    std::optional<ClinicConnectionScope> latest;
    std::map<std::pair<QString, QString>, QString> cache;  // (clinic id, key) -> payload

    // QCoro 0.8 moves from a non-const lvalue given to co_return, so the rows are returned as
    // copies.
    QCoro::Task<std::optional<ClinicConnectionScope>> activeConnection() override
    {
        co_return std::optional<ClinicConnectionScope>(active);
    }
    QCoro::Task<std::optional<ClinicConnectionScope>> latestConnection() override
    {
        co_return std::optional<ClinicConnectionScope>(latest);
    }
    QCoro::Task<std::optional<QString>> readReferenceCache(ClinicConnectionScope scope,
                                                           QString key) override
    {
        const auto it = cache.find({scope.clinicId + QLatin1Char('/') + scope.locationId, key});
        co_return it == cache.end() ? std::nullopt : std::optional<QString>(it->second);
    }
};

TEST(ClinicTimeReaders, ZoneAndOffsetFollowTheConnections)
{
    FakeClinicTimeSource source;
    const ClinicConnectionScope berlin{QStringLiteral("c1"), QStringLiteral("l1")};
    const ClinicConnectionScope dubai{QStringLiteral("c2"), QStringLiteral("l2")};
    source.cache[{QStringLiteral("c1/l1"), kClinicReferenceKey}]
        = QStringLiteral("{\"timezone\":\"Europe/Berlin\"}");
    source.cache[{QStringLiteral("c2/l2"), kClinicReferenceKey}]
        = QStringLiteral("{\"timezone\":\"Asia/Dubai\"}");
    source.cache[{QStringLiteral("c1/l1"), kServerClockOffsetKey}] = QStringLiteral("-1500000");

    const auto zone = [&] {
        return navira::testing::waitForTask(readClinicTimezone(source));
    };
    const auto offset = [&] {
        return navira::testing::waitForTask(readServerClockOffset(source, source.active));
    };

    // Nothing connected yet.
    EXPECT_EQ(zone(), QStringLiteral("Asia/Tehran"));
    EXPECT_EQ(offset(), 0us);

    // No active row: the zone of the most recently connected one, and no offset.
    source.latest = dubai;
    EXPECT_EQ(zone(), QStringLiteral("Asia/Dubai"));
    EXPECT_EQ(offset(), 0us);

    source.active = berlin;
    EXPECT_EQ(zone(), QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(offset(), -1500ms);

    // An active row without a clinic record.
    source.active = ClinicConnectionScope{QStringLiteral("c3"), QStringLiteral("l3")};
    EXPECT_EQ(zone(), QStringLiteral("Asia/Tehran"));
    EXPECT_EQ(offset(), 0us);
}

// A clinic in Tehran, a workstation clock that moves only when told, and the process itself in
// whatever zone the test runs under (UTC or New York in the registered runs).
class ClinicTodayTest : public ::testing::Test
{
protected:
    ManualClock clock{at("2025-03-20T20:29:00Z")};  // 23:59 in Tehran
    ManualTimerSource timers{clock};
    std::vector<QString> delivered;

    std::unique_ptr<ClinicTodayStream> startStream(const QString &zone)
    {
        auto stream = std::make_unique<ClinicTodayStream>(clock, timers, zone);
        QObject::connect(stream.get(),
                         &ClinicTodayStream::dateDelivered,
                         stream.get(),
                         [this](const QString &date) { delivered.push_back(date); });
        stream->start();
        return stream;
    }
};

TEST_F(ClinicTodayTest, RollsOverOneSecondAfterClinicMidnight)
{
    auto stream = startStream(QStringLiteral("Asia/Tehran"));
    EXPECT_EQ(delivered, (std::vector<QString>{QStringLiteral("2025-03-20")}));

    timers.advance(60s);  // exactly midnight in Tehran
    EXPECT_EQ(delivered.size(), 1u);
    timers.advance(999ms);
    EXPECT_EQ(delivered.size(), 1u);
    timers.advance(1ms);  // one second after midnight
    EXPECT_EQ(delivered.back(), QStringLiteral("2025-03-21"));
    EXPECT_EQ(stream->current(), QStringLiteral("2025-03-21"));
    EXPECT_EQ(clock.now(), at("2025-03-20T20:30:01Z"));

    timers.advance(24h);
    EXPECT_EQ(delivered,
              (std::vector<QString>{QStringLiteral("2025-03-20"),
                                    QStringLiteral("2025-03-21"),
                                    QStringLiteral("2025-03-22")}));
    EXPECT_EQ(timers.activeCount(), 1u);
}

TEST_F(ClinicTodayTest, MidnightSkippedByDaylightSavingRollsOverAfterTheGap)
{
    clock.set(at("2021-03-21T20:00:00Z"));  // 23:30 in Tehran, the night the clocks sprang forward
    auto stream = startStream(QStringLiteral("Asia/Tehran"));
    timers.advance(30min);  // 01:00 after the gap
    EXPECT_EQ(delivered.size(), 1u);
    timers.advance(1s);
    EXPECT_EQ(delivered.back(), QStringLiteral("2021-03-22"));
}

TEST_F(ClinicTodayTest, ZoneChangeStartsOverAndDestructionStops)
{
    auto stream = startStream(QStringLiteral("Asia/Tehran"));
    stream->setZone(QStringLiteral("UTC"));
    EXPECT_EQ(delivered.back(), QStringLiteral("2025-03-20"));
    EXPECT_EQ(timers.activeCount(), 1u);
    timers.advance(2min);  // past Tehran's midnight: nothing, the stream follows UTC now
    EXPECT_EQ(delivered.size(), 2u);
    timers.advance(3h + 31min);  // 00:00:01 UTC
    EXPECT_EQ(delivered.back(), QStringLiteral("2025-03-21"));

    stream.reset();
    EXPECT_EQ(timers.activeCount(), 0u);
}

// The providers over a container whose clock, timers and database side are the test's own.
class ClinicTimeProvidersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
        container.overrideWithValue(timerSourceProvider, std::shared_ptr<TimerSource>(timers));
    }

    void useSource()
    {
        source->cache[{QStringLiteral("c1/l1"), kClinicReferenceKey}]
            = QStringLiteral("{\"timezone\":\"Europe/Berlin\"}");
        source->cache[{QStringLiteral("c1/l1"), kServerClockOffsetKey}] = QStringLiteral("2500000");
        source->active = ClinicConnectionScope{QStringLiteral("c1"), QStringLiteral("l1")};
        container.overrideWithValue(clinicTimeSourceProvider,
                                    std::shared_ptr<ClinicTimeSource>(source));
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at("2025-03-20T22:59:00Z"));
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(*clock);
    std::shared_ptr<FakeClinicTimeSource> source = std::make_shared<FakeClinicTimeSource>();
    state::ProviderContainer container;
};

TEST_F(ClinicTimeProvidersTest, WithoutADatabaseTheClinicIsInTehranWithNoOffset)
{
    EXPECT_EQ(container.read(clinicTimezoneProvider), QStringLiteral("Asia/Tehran"));
    EXPECT_EQ(container.read(serverClockOffsetProvider), Duration::zero());
    // 22:59 UTC on 20 March is 02:29 on 21 March in Tehran.
    EXPECT_EQ(container.read(clinicTodayProvider), QStringLiteral("2025-03-21"));
}

TEST_F(ClinicTimeProvidersTest, ZoneOffsetAndTodayFollowTheConnection)
{
    useSource();
    EXPECT_EQ(container.read(clinicTimezoneProvider), QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(container.read(serverClockOffsetProvider), 2500ms);
    // 23:59 in Berlin: still the 20th.
    EXPECT_EQ(container.read(clinicTodayProvider), QStringLiteral("2025-03-20"));

    std::vector<std::optional<QString>> todays;
    const auto subscription = container.listen(
        clinicTodayProvider, [&](const std::optional<QString> &today) { todays.push_back(today); });
    timers->advance(60s);
    EXPECT_TRUE(todays.empty());
    timers->advance(1s);
    EXPECT_EQ(todays, (std::vector<std::optional<QString>>{QStringLiteral("2025-03-21")}));

    // A new active connection: the offset is read again at once.
    std::vector<Duration> offsets;
    const auto offsetSubscription = container.listen(
        serverClockOffsetProvider, [&](const Duration &offset) { offsets.push_back(offset); });
    source->active = ClinicConnectionScope{QStringLiteral("c9"), QStringLiteral("l9")};
    emit source->connectionsChanged();
    EXPECT_EQ(offsets, (std::vector<Duration>{Duration::zero()}));

    // The zone is read again when invalidated (after a sync run); today follows it.
    source->cache[{QStringLiteral("c9/l9"), kClinicReferenceKey}]
        = QStringLiteral("{\"timezone\":\"UTC\"}");
    container.invalidate(clinicTimezoneProvider);
    EXPECT_EQ(container.read(clinicTimezoneProvider), QStringLiteral("UTC"));
    EXPECT_EQ(container.read(clinicTodayProvider), QStringLiteral("2025-03-20"));
    EXPECT_EQ(timers->activeCount(), 1u);
}

TEST_F(ClinicTimeProvidersTest, TheZoneIsReadAgainAfterEachSyncAndConnectionChange)
{
    useSource();
    ASSERT_EQ(container.read(clinicTimezoneProvider), QStringLiteral("Europe/Berlin"));
    std::vector<std::optional<QString>> zones;
    const auto subscription = container.listen(
        clinicTimezoneProvider, [&](const std::optional<QString> &zone) { zones.push_back(zone); });

    // A sync stored another record: the zone moves straight to it, never through none.
    source->cache[{QStringLiteral("c1/l1"), kClinicReferenceKey}]
        = QStringLiteral("{\"timezone\":\"UTC\"}");
    emit source->referenceRefreshed();
    EXPECT_EQ(zones, (std::vector<std::optional<QString>>{QStringLiteral("UTC")}));
    // A run that finds the same zone changes nothing.
    emit source->referenceRefreshed();
    EXPECT_EQ(zones.size(), 1u);

    // Another workstation set-up: the new connection's zone, and today in it.
    source->active = ClinicConnectionScope{QStringLiteral("c9"), QStringLiteral("l9")};
    source->cache[{QStringLiteral("c9/l9"), kClinicReferenceKey}]
        = QStringLiteral("{\"timezone\":\"Asia/Tokyo\"}");
    emit source->connectionsChanged();
    EXPECT_EQ(zones.back(), QStringLiteral("Asia/Tokyo"));
    // 22:59 UTC on 20 March is 07:59 on 21 March in Tokyo.
    EXPECT_EQ(container.read(clinicTodayProvider), QStringLiteral("2025-03-21"));
}

TEST_F(ClinicTimeProvidersTest, ServerTimeFollowsTheProvidersAndServesThePlainFunctions)
{
    useSource();
    {
        const std::shared_ptr<ServerTime> serverTime = container.read(serverTimeProvider);
        EXPECT_EQ(&ServerTime::process(), serverTime.get());
        EXPECT_EQ(serverNow().instant(), clock->now());
        EXPECT_EQ(serverTime->zoneName(), QStringLiteral("Europe/Berlin"));
        EXPECT_EQ(syncedServerNow() - serverNow(), 2500ms);

        // A new active connection: its offset (none) and, once read again, its zone.
        source->active = ClinicConnectionScope{QStringLiteral("c9"), QStringLiteral("l9")};
        source->cache[{QStringLiteral("c9/l9"), kClinicReferenceKey}]
            = QStringLiteral("{\"timezone\":\"UTC\"}");
        emit source->connectionsChanged();
        container.invalidate(clinicTimezoneProvider);
        EXPECT_EQ(serverTime->clockOffset(), Duration::zero());
        EXPECT_TRUE(serverNow().isUtc());

        // A zone the time-zone database does not know keeps the one in force, everywhere.
        source->cache[{QStringLiteral("c9/l9"), kClinicReferenceKey}]
            = QStringLiteral("{\"timezone\":\"Atlantis/Capital\"}");
        container.invalidate(clinicTimezoneProvider);
        EXPECT_EQ(container.read(clinicTimezoneProvider), QStringLiteral("UTC"));
        EXPECT_EQ(serverTime->zoneName(), QStringLiteral("UTC"));
        EXPECT_EQ(&ServerTime::process(), serverTime.get());

        // Disposed by the container: the plain functions leave it at once, even while someone
        // still holds it.
        container.invalidate(serverTimeProvider);
        EXPECT_NE(&ServerTime::process(), serverTime.get());
    }
    EXPECT_EQ(ServerTime::process().zoneName(), QStringLiteral("Asia/Tehran"));
    EXPECT_EQ(ServerTime::process().clockOffset(), Duration::zero());
}

int g_zoneWarnings = 0;

void countZoneWarnings(QtMsgType type, const QMessageLogContext &context, const QString &)
{
    if (type == QtWarningMsg && context.category
        && QByteArray(context.category) == QByteArrayLiteral("navira.time.zone"))
        ++g_zoneWarnings;
}

// A clinic record naming a zone this workstation's database lacks never splits the desk: every
// reader of the zone and the server time stay on the zone last known (Tehran when none ever
// was), so "today" and the instant of a booking's wall time agree with the server time; one
// warning for each such name.
TEST_F(ClinicTimeProvidersTest, AnUnknownZoneKeepsTheLastKnownOneForTheWholeDesk)
{
    g_zoneWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countZoneWarnings);
    const auto setZone = [this](const char *zone) {
        source->cache[{QStringLiteral("c1/l1"), kClinicReferenceKey}]
            = QStringLiteral("{\"timezone\":\"%1\"}").arg(QLatin1String(zone));
        emit source->referenceRefreshed();
    };
    source->active = ClinicConnectionScope{QStringLiteral("c1"), QStringLiteral("l1")};
    source->cache[{QStringLiteral("c1/l1"), kClinicReferenceKey}]
        = QStringLiteral("{\"timezone\":\"Atlantis/Capital\"}");
    container.overrideWithValue(clinicTimeSourceProvider,
                                std::shared_ptr<ClinicTimeSource>(source));
    EXPECT_EQ(container.read(clinicTimezoneProvider), QStringLiteral("Asia/Tehran"));
    const std::shared_ptr<ServerTime> serverTime = container.read(serverTimeProvider);

    setZone("Europe/Berlin");
    ASSERT_EQ(container.read(clinicTimezoneProvider), QStringLiteral("Europe/Berlin"));
    setZone("Atlantis/Capital");
    setZone("Atlantis/Capital");
    qInstallMessageHandler(previous);

    EXPECT_EQ(container.read(clinicTimezoneProvider), QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(serverTime->zoneName(), QStringLiteral("Europe/Berlin"));
    // 22:59 UTC on 20 March is 23:59 in Berlin: still the 20th, for "today" and the server time.
    EXPECT_EQ(container.read(clinicTodayProvider), QStringLiteral("2025-03-20"));
    EXPECT_EQ(serverNow().date(), QDate(2025, 3, 20));
    // A booking at 10:00 is composed in the zone the server time shows it in.
    const std::optional<Instant> booked = composeZonedInstant(
        u"2025-03-21", u"10:00", container.notifier(clinicTimezoneProvider).zoneOrDefault());
    ASSERT_TRUE(booked);
    EXPECT_EQ(*booked, at("2025-03-21T09:00:00Z"));
    EXPECT_EQ(ZonedDateTime(*booked, serverTime->zone()).minuteOfDay(), 10 * 60);
    EXPECT_EQ(g_zoneWarnings, 2) << "once when no zone was known, once after Berlin";
}

}  // namespace
}  // namespace navira
