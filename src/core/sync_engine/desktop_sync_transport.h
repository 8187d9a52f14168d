#pragma once

#include "core/connection/sync_push_result.h"
#include "core/db/local_database.h"
#include "core/db/tables/sync_tables.h"
#include "core/errors/desk_exception.h"
#include "core/sync_engine/desktop_sync_mirror.h"
#include "foundation/http/http_client.h"
#include "foundation/json/json.h"
#include "foundation/time/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace navira {

// An answer of the server that breaks the offline protocol (a delta page without its cursor, a
// page that announces more without a token to fetch it). The message names what is missing.
class DesktopSyncProtocolException : public DeskException
{
public:
    explicit DesktopSyncProtocolException(QString message)
        : DeskException("DesktopSyncProtocolException", std::move(message))
    {}
};

// The offline sync protocol as the sync engine uses it.
class DesktopSyncTransport
{
public:
    virtual ~DesktopSyncTransport() = default;

    // Every delta page since the stored cursor of the active connection, applied; the number of
    // records pulled (0 when there is nothing to pull from).
    virtual QCoro::Task<qint64> pullLatest() = 0;
    // One batch; the server's verdicts in its order (none for an empty batch).
    virtual QCoro::Task<QList<SyncPushResult>> pushActions(std::vector<db::SyncOutboxData> rows)
        = 0;
    // The server's verdict on one action whose push was interrupted; none when the server
    // never applied it. Without `accessToken` the shared client's bearer applies.
    virtual QCoro::Task<std::optional<SyncPushResult>> recoverActionResult(QString clientActionId,
                                                                           QString clinicId,
                                                                           QString deviceId,
                                                                           QString accessToken = {})
        = 0;
    // A full pull from the empty cursor that leaves the stored cursor alone, then the server's
    // manifest and permission snapshot; the number of mirror rows the manifest removed.
    virtual QCoro::Task<qint64> reconcile() = 0;
    // A pull from the empty cursor that leaves the stored cursor alone, for the records marked
    // to be read again when it starts: the server's copy of each, written where the overwrite
    // rule lets it. Each mark is cleared once its record came (or the whole clinic came without
    // it), and the pull ends once every one of them came; a mark set meanwhile stays. The
    // number of records pulled (0 without marks).
    virtual QCoro::Task<qint64> reread() = 0;

    // Asked before each page of a pull: once it answers true the pull ends after the page it
    // applied, each page applied whole. A pull since the cursor moves the cursor only with its
    // last page, so the next run reads the rest; a stopped reconcile leaves the manifest alone
    // and removes nothing. None: every pull runs to its end.
    void setStopCheck(std::function<bool()> stopped) { m_stopped = std::move(stopped); }

protected:
    bool stopRequested() const { return m_stopped && m_stopped(); }

private:
    std::function<bool()> m_stopped;
};

// The transport over the shared HTTP client. It keeps nothing between calls: the active
// connection, the cursor and the outbox rows are read from the mirror each time. Every request
// goes through the access guard: a revoked device raises DesktopDeviceRevokedException, a
// changed access wipes the local data through the mirror writer and raises
// DesktopAccessChangedException, whether the answer was a success or a failure.
class DesktopSyncApiTransport final : public DesktopSyncTransport
{
public:
    static constexpr int kPageLimit = 200;
    // Delta pages one pull since the cursor reads at most: 100 pages of 200 changes.
    static constexpr int kMaxDeltaPagesPerRun = 100;

    // Everything given must outlive the transport and its calls.
    DesktopSyncApiTransport(std::shared_ptr<http::HttpClient> client,
                            std::shared_ptr<db::LocalDatabase> database,
                            std::shared_ptr<DesktopSyncMirrorWriter> mirror,
                            std::shared_ptr<SyncPushResultWriter> results,
                            QByteArray appVersion,
                            std::shared_ptr<const Clock> clock);

    QCoro::Task<qint64> pullLatest() override;
    QCoro::Task<QList<SyncPushResult>> pushActions(std::vector<db::SyncOutboxData> rows) override;
    QCoro::Task<std::optional<SyncPushResult>> recoverActionResult(QString clientActionId,
                                                                   QString clinicId,
                                                                   QString deviceId,
                                                                   QString accessToken
                                                                   = {}) override;
    QCoro::Task<qint64> reconcile() override;
    QCoro::Task<qint64> reread() override;

    // Before the server's payment records reach the mirror: the server's verdict on every
    // counter payment of the clinic that the outbox still waits on, applied. Nothing happens
    // unless `collections` carries payment records. The first failure ends it.
    QCoro::Task<> recoverCounterPayments(QString clinicId,
                                         json::Json collections,
                                         QString deviceId,
                                         QString accessToken = {});

private:
    struct Connection
    {
        QString deviceId;
        QString clinicId;
        QString locationId;
    };

    QCoro::Task<std::optional<Connection>> activeConnection();
    QCoro::Task<QString> effectiveDeviceId(QString clinicId,
                                           QString fallbackDeviceId,
                                           std::optional<QString> locationId);
    // `recordBudget` bounds a pull of the whole clinic by its records (0: the page cap of a pull
    // since the cursor); `awaited` are the records a re-read is for.
    QCoro::Task<qint64> pullPages(Connection connection,
                                  bool advanceCursor,
                                  QString cursor,
                                  qint64 recordBudget,
                                  QStringList awaited = {});
    QCoro::Task<http::Response> sendGuarded(http::Request request, QList<int> answerStatuses = {});

    std::shared_ptr<http::HttpClient> m_client;
    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<DesktopSyncMirrorWriter> m_mirror;
    std::shared_ptr<SyncPushResultWriter> m_results;
    QByteArray m_appVersion;
    std::shared_ptr<const Clock> m_clock;
};

// Whether an error means the server cannot be reached: a failure to connect, a time-out, a
// dropped connection or a broken HTTP exchange. A certificate or TLS failure, an answer with an
// error status, a malformed answer, a cancelled request and every other error are failures.
bool isOfflineError(const std::exception_ptr &error);

// FNV-1a 64 over the text's UTF-16 code units, as 16 lower-case hexadecimal digits.
QString fnv1a64Hex(QStringView text);

// The key of one push batch: first row's clinic, ":", first row's stored device, ":batch:",
// the number of rows, ":", the hash of every row's identifying texts. The same rows in the same
// order always give the same key. The batch must not be empty.
QString batchIdempotencyKey(const std::vector<db::SyncOutboxData> &rows);

// One outbox row as the push sends it; an undecodable stored payload throws JsonError.
json::Json pushActionJson(const db::SyncOutboxData &row);

}  // namespace navira
