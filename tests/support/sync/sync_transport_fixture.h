#pragma once

#include "core/db/tables/desk_tables.h"
#include "core/network/api_client.h"
#include "core/network/api_session_store.h"
#include "core/network/desktop_connection_exceptions.h"
#include "core/sync_engine/desktop_sync_transport.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/fake_clinic_server/fake_clinic_server.h"
#include "support/sync/outbox_fixture.h"

#include <QUrl>

#include <algorithm>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace navira {

inline constexpr char kFakePushPath[] = "/v1/desktop/offline/push";
inline constexpr char kFakeDeltaPath[] = "/v1/desktop/offline/delta";

// Stands in for the bootstrap repository and the result application: it records what sync hands
// it and keeps the stored cursor the way the delta writer does.
class RecordingSyncMirror final : public DesktopSyncMirrorWriter, public SyncPushResultWriter
{
public:
    struct AppliedPage
    {
        bool advanceCursor = false;
        QString clinicId;
        QString locationId;
        QString toCursor;
        json::Json upserts;
    };

    RecordingSyncMirror(std::shared_ptr<db::LocalDatabase> database,
                        std::shared_ptr<const Clock> clock);

    QCoro::Task<> applyDelta(bool advanceCursor,
                             QString clinicId,
                             DesktopDeltaPackage delta,
                             QString locationId) override;
    QCoro::Task<> applyPermissionSnapshot(QString clinicId, json::Json snapshot) override;
    QCoro::Task<qint64> reconcileFromManifest(QList<json::Json> manifest) override;
    QCoro::Task<> requireBootstrap() override;
    // Settles the outbox row the way the result application does, without the mirror side.
    QCoro::Task<> applyPushResult(SyncPushResult result) override;

    // A batch as the result application stores it: every verdict and retry in one job.
    QCoro::Task<> applyPushBatch(SyncPushBatchOutcome outcome) override;

    std::vector<AppliedPage> pages;
    std::vector<std::pair<QString, json::Json>> snapshots;
    std::vector<QList<json::Json>> manifests;
    std::vector<SyncPushResult> applied;
    qint64 manifestRemoves = 0;
    int bootstrapsRequired = 0;
    int batchesApplied = 0;

private:
    // Not a coroutine: GCC mishandles coroutine frames that hold a lambda.
    static QCoro::Task<> storeCursorJob(db::LocalDatabase &database,
                                        const QString &clinicId,
                                        const QString &locationId,
                                        const QString &cursor);

    static QCoro::Task<> settleBatchJob(db::LocalDatabase &database,
                                        SyncPushBatchOutcome outcome,
                                        Instant now);

    static void settleRowIn(sql::Connection &c,
                            const QString &clientActionId,
                            const QString &status,
                            const QString &response);

    static QCoro::Task<> settleRowJob(db::LocalDatabase &database,
                                      const QString &clientActionId,
                                      const QString &status,
                                      const QString &response);

    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<const Clock> m_clock;
};

// The demo clinic on a real server on 127.0.0.1, a workstation signed in and registered there,
// its mirror and outbox, and the transport over the shared client.
class SyncTransportFixture : public OutboxFixture
{
public:
    SyncTransportFixture();
    ~SyncTransportFixture() override;

    QString clinicId() const { return QString::fromStdString(clinic->clinicId()); }
    QString locationId() const { return QString::fromStdString(clinic->locationId()); }
    QString deviceId() const { return QString::fromStdString(workstation.deviceId); }

    // The workstation's active clinic connection; its id is the registered device.
    void connect(const QString &device = {}, const QString &location = {});

    void storeCursor(const QString &clinic,
                     const QString &location,
                     const std::optional<QString> &cursor);
    std::optional<QString> storedCursor();

    OutboxDraftScope deskScope(const QString &device = {}) const;

    // A day note created offline, queued in the outbox; its client action identifier.
    QString queueDayNote(const char *body, const QString &device = {});

    std::vector<db::SyncOutboxData> rowsOf(const std::vector<QString> &ids);

    std::vector<test::RecordedRequest> requestsTo(const std::string &path) const;

    // The push answers each action with the status at its position ("" leaves its verdict
    // out), applying nothing.
    void scriptPush(std::vector<std::string> statuses);

    std::size_t pushCount() const;

    // Whether the server keeps the clinic day of this ISO instant as a full-day holiday (the
    // Fridays, an official day): a slot on it is published but cannot be booked.
    bool clinicHolidayAt(const std::string &isoInstant) const;

    test::FakeClinicServer server;
    // The fake clinic's clock: mid-morning on the clinic's date today when the fixture starts,
    // whatever the hour of the machine, so slots "ahead" and "later today" always exist.
    test::ShiftedServerClock serverClock = test::serverClockFromClinicMinute(11 * 60);
    std::unique_ptr<test::FakeClinic> clinic;
    test::DeskWorkstation workstation;
    std::shared_ptr<InMemoryApiSessionStore> sessionStore;
    std::shared_ptr<http::HttpClient> client;
    std::shared_ptr<RecordingSyncMirror> mirror;
    std::shared_ptr<DesktopSyncApiTransport> transport;

private:
    int m_localIds = 0;
};

}  // namespace navira
