// One sync run that pushes 1,000 queued actions (40 batches of 25) to the fake clinic server on
// 127.0.0.1. The iteration time is the desk's own share: the run's wall time less the time spent
// waiting for the HTTP exchanges (the server's work and the loopback). The result writer here
// only settles each outbox row, by its key.

#include "core/db/local_database.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/network/api_client.h"
#include "core/network/api_session_store.h"
#include "core/sync/outbox_repository.h"
#include "core/sync_engine/desktop_sync_transport.h"
#include "core/sync_engine/sync_engine.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <memory>

namespace {

using namespace navira;
using BenchClock = std::chrono::steady_clock;

constexpr int kQueuedActions = 1000;

template<typename T>
T benchAwait(QCoro::Task<T> task)
{
    return testing::waitForTask(std::move(task), std::chrono::minutes(5));
}

// Writes the cursor of every last page and settles every verdict's outbox row.
class BenchSyncWriter final : public DesktopSyncMirrorWriter, public SyncPushResultWriter
{
public:
    explicit BenchSyncWriter(std::shared_ptr<db::LocalDatabase> database)
        : m_database(std::move(database))
    {}

    QCoro::Task<> applyDelta(bool, QString, DesktopDeltaPackage, QString) override { co_return; }
    QCoro::Task<> applyPermissionSnapshot(QString, json::Json) override { co_return; }
    QCoro::Task<qint64> reconcileFromManifest(QList<json::Json>) override { co_return 0; }
    QCoro::Task<> requireBootstrap() override { co_return; }
    QCoro::Task<> applyPushResult(SyncPushResult result) override
    {
        co_await settle(*m_database, result.clientActionId, result.rawJson);
    }

private:
    static QCoro::Task<> settle(db::LocalDatabase &database, const QString &id, const QString &raw)
    {
        return database.write([=](sql::Connection &c) {
            c.execute(
                "UPDATE sync_outbox SET status = 'accepted', server_response_json = ?1 "
                "WHERE client_action_id = ?2",
                raw,
                id);
        });
    }

    std::shared_ptr<db::LocalDatabase> m_database;
};

// Adds up the time the engine waits on the transport.
class TimedTransport final : public DesktopSyncTransport
{
public:
    explicit TimedTransport(std::shared_ptr<DesktopSyncTransport> inner) : m_inner(std::move(inner))
    {}

    QCoro::Task<qint64> pullLatest() override
    {
        const auto start = BenchClock::now();
        const qint64 pulled = co_await m_inner->pullLatest();
        waited += BenchClock::now() - start;
        co_return pulled;
    }
    QCoro::Task<QList<SyncPushResult>> pushActions(std::vector<db::SyncOutboxData> rows) override
    {
        const auto start = BenchClock::now();
        QList<SyncPushResult> results = co_await m_inner->pushActions(std::move(rows));
        waited += BenchClock::now() - start;
        co_return results;
    }
    QCoro::Task<std::optional<SyncPushResult>> recoverActionResult(QString clientActionId,
                                                                   QString clinicId,
                                                                   QString deviceId,
                                                                   QString accessToken) override
    {
        return m_inner->recoverActionResult(clientActionId, clinicId, deviceId, accessToken);
    }
    QCoro::Task<qint64> reconcile() override { return m_inner->reconcile(); }

    BenchClock::duration waited{};

private:
    std::shared_ptr<DesktopSyncTransport> m_inner;
};

struct BenchDesk
{
    QTemporaryDir folder;
    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
    std::shared_ptr<db::LocalDatabase> database;
    test::FakeClinicServer server;
    std::unique_ptr<test::FakeClinic> clinic;
    test::DeskWorkstation workstation;
    std::shared_ptr<http::HttpClient> client;

    BenchDesk()
    {
        db::LocalDatabaseEnvironment env;
        env.secureStorage = std::make_shared<platform::SecureStorage>(channels);
        env.supportFolder = [path = folder.path()] {
            return path;
        };
        env.clock = clock;
        database = std::make_shared<db::LocalDatabase>(std::move(env));
        clinic = std::make_unique<test::FakeClinic>(server);
        server.start();
        workstation = clinic->setUpWorkstation(clinic->receptionist());
        client = makeApiClient(
            ApiClientSettings{QUrl(QString::fromStdString(server.baseUrl() + "/v1")),
                              QByteArrayLiteral("2.0.0+8"),
                              QStringLiteral("desk-bench")},
            std::make_shared<InMemoryApiSessionStore>(),
            []() -> QCoro::Task<void> { co_return; });
        client->setDefaultHeader("Authorization",
                                 QByteArray::fromStdString("Bearer " + workstation.accessToken));
        seedConnection();
    }
    ~BenchDesk()
    {
        benchAwait(database->close());
        server.stop();
    }

    void seedConnection()
    {
        const QString device = QString::fromStdString(workstation.deviceId);
        const QString clinicId = QString::fromStdString(clinic->clinicId());
        const QString location = QString::fromStdString(clinic->locationId());
        const QString user = QString::fromStdString(clinic->receptionist().userId);
        const QString head = QString::number(clinic->headRevision());
        benchAwait(database->write([=](sql::Connection &c) {
            db::ClinicConnectionsCompanion row;
            row.id = device;
            row.clinicId = clinicId;
            row.clinicName = "Clinic";
            row.locationId = location;
            row.locationName = "Branch";
            row.userId = user;
            row.clinicMemberId = "m";
            row.role = "reception";
            row.permissionsJson = "{}";
            row.mobilePolicyJson = "{}";
            row.connectedAt = Instant::fromUnixSeconds(1'700'000'000);
            db::insert<db::ClinicConnectionsTable>(c, row);
            db::SyncCursorsCompanion cursor;
            cursor.scopeKey = QStringLiteral("bootstrap");
            cursor.clinicId = clinicId;
            cursor.locationId = location;
            cursor.cursor = head;
            db::insert<db::SyncCursorsTable>(c, cursor);
        }));
    }

    void queueNotes(OutboxRepository &outbox, int count)
    {
        for (int i = 0; i < count; ++i) {
            OutboxDraft draft;
            draft.clinicId = QString::fromStdString(clinic->clinicId());
            draft.locationId = QString::fromStdString(clinic->locationId());
            draft.deviceId = QString::fromStdString(workstation.deviceId);
            draft.actorUserId = QString::fromStdString(clinic->receptionist().userId);
            draft.actionType = QStringLiteral("CreateDayNote");
            draft.entityType = QStringLiteral("day_note");
            draft.entityId = QStringLiteral("bench-note-%1").arg(i);
            draft.payload = json::Json{{"date", "2026-03-01"}, {"body", "یادداشت روز"}};
            draft.localSummary = QStringLiteral("یادداشت");
            benchAwait(outbox.enqueue(draft));
        }
    }
};

void BM_SyncRunPushing1000Actions(benchmark::State &state)
{
    qint64 accepted = 0;
    double httpMs = 0;
    double deskUs = 0;
    for (auto _ : state) {
        BenchDesk desk;
        auto outbox = std::make_shared<OutboxRepository>(desk.database, desk.clock);
        desk.queueNotes(*outbox, kQueuedActions);
        auto writer = std::make_shared<BenchSyncWriter>(desk.database);
        auto timed = std::make_shared<TimedTransport>(std::make_shared<DesktopSyncApiTransport>(
            desk.client, desk.database, writer, writer, QByteArrayLiteral("2.0.0+8"), desk.clock));
        SyncEngine engine(
            outbox, writer, timed, desk.clock, [](bool) -> QCoro::Task<> { co_return; });

        const auto start = BenchClock::now();
        const SyncRunSummary summary = benchAwait(engine.syncNow());
        const auto total = BenchClock::now() - start;

        accepted = summary.accepted;
        httpMs = std::chrono::duration<double, std::milli>(timed->waited).count();
        const auto own = total - timed->waited;
        deskUs = std::chrono::duration<double, std::micro>(own).count() / kQueuedActions;
        state.SetIterationTime(std::chrono::duration<double>(own).count());
    }
    state.counters["accepted"] = double(accepted);
    state.counters["http_ms"] = httpMs;
    state.counters["desk_us_per_action"] = deskUs;
}
BENCHMARK(BM_SyncRunPushing1000Actions)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
