/*
 * Stores local changes as rows of sync_outbox and decides which of them are pushed next; the state
 * lives in that table, mainly in its status column. A change enters as queued, together with the
 * identifiers of the pending creates it must wait for. Batch selection reads the due rows, blocks
 * those whose dependencies are dead or absent, skips those still waiting, keeps one workstation
 * identity, and a claim then moves each row to pushing before it is sent. A failed push comes back
 * as failed with a retry time, or as blocked at the attempt limit, and the recovery methods put
 * such rows back in play. Methods that take a connection work inside the caller's database job,
 * while those returning a task mostly open a job of their own.
 */
#include "core/sync/outbox_repository.h"

#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/typed/table_operations.h"
#include "core/db/utc_iso_text.h"
#include "core/sync/desktop_action_contract.h"
#include "core/sync/sync_retry_policy.h"

#include <QHash>
#include <QLoggingCategory>

#include <string>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcOutbox, "navira.sync.outbox")

using Outbox = db::SyncOutboxTable;
using json::Json;

// The SQL texts below spell the same words out again, so a status renamed here has to be renamed
// there too.
const QString kStatusQueued = QStringLiteral("queued");
const QString kStatusPushing = QStringLiteral("pushing");
const QString kStatusFailed = QStringLiteral("failed");
const QString kStatusBlocked = QStringLiteral("blocked");

// Gives hand-written statements the integer to bind for an instant. Comparisons with next_retry_at
// and not_before_at hold only while this matches what the typed companions store.
qint64 outboxSeconds(Instant instant)
{
    return db::detail::storedSeconds(instant);
}

QString outboxJsonText(const Json &value)
{
    return json::qstring(json::dump(value));
}

// What a dependency means for the row that names it: Ready lets it go, Terminal and Missing get it
// blocked, and Waiting leaves it untouched for a later round.
enum class DependencyState { Ready, Terminal, Missing, Waiting };

// Anything not listed, such as queued, pushing, failed or an unfamiliar status, counts as Waiting.
// Since blocked is terminal, blocking spreads along a chain of dependencies, and a conflicted
// dependency stops its dependents as well.
DependencyState dependencyStateOf(const std::optional<QString> &status)
{
    if (!status)
        return DependencyState::Missing;
    if (*status == u"accepted" || *status == u"adjusted")
        return DependencyState::Ready;
    if (*status == u"rejected" || *status == u"conflicted" || *status == u"discarded"
        || *status == kStatusBlocked) {
        return DependencyState::Terminal;
    }
    return DependencyState::Waiting;
}

// Dependencies are looked up a fixed number at a time, the places left over bound to NULL (which
// matches nothing): one statement text however many there are, each found through the primary key.
constexpr int kDependencyLookupChunk = 32;

// Built on the first call and kept, so the string conversion is not repeated for each lookup.
const std::string &dependencyStatusesText()
{
    static const std::string text = OutboxRepository::dependencyStatusesSql().toStdString();
    return text;
}

// Maps each identifier that has a row to its status; one without a row gets no entry, which the
// callers read as missing. With 40 identifiers the loop runs twice: 32 bound places, then 8
// identifiers and 24 NULLs.
QHash<QString, QString> dependencyStatuses(sql::Connection &connection, const QStringList &ids)
{
    QHash<QString, QString> statuses;
    for (qsizetype first = 0; first < ids.size(); first += kDependencyLookupChunk) {
        auto statement = connection.prepare(dependencyStatusesText());
        for (int place = 0; place < kDependencyLookupChunk; ++place) {
            // The place counts from 0 within the chunk, while statement parameters count from 1,
            // hence the + 1 in the binds.
            const qsizetype at = first + place;
            if (at < ids.size())
                statement.bindText(place + 1, QStringView(ids[at]));
            else
                statement.bindNull(place + 1);
        }
        while (statement.step())
            statuses.insert(statement.text(0), statement.text(1));
    }
    return statuses;
}

// Takes the row out of the push queue and stores why as its server response: the reason, the
// status seen for each dependency and the time. The statuses are the ones read for the whole
// batch, not looked up again.
void markBlockedByDeadDependencies(sql::Connection &connection,
                                   const QHash<QString, QString> &statuses,
                                   Instant now,
                                   const db::SyncOutboxData &row,
                                   const QStringList &dependencies,
                                   const char *reason)
{
    const bool missingReason = std::string_view(reason) == "dependency_missing";
    Json dependencyObject = Json::object();
    for (const QString &id : dependencies) {
        const auto it = statuses.constFind(id);
        // A dependency without a row is written as "missing" only under that reason. When another
        // dependency is terminal, that reason wins and the absent one is recorded with an empty
        // status instead.
        const QString status = it != statuses.constEnd()
                                   ? *it
                                   : (missingReason ? QStringLiteral("missing") : QString());
        dependencyObject[json::utf8(id)] = json::utf8(status);
    }
    Json response = Json::object();
    response["reason"] = reason;
    response["dependency_statuses"] = std::move(dependencyObject);
    response["blocked_at"] = json::utf8(db::utcIsoText(now));

    db::SyncOutboxCompanion blocked;
    blocked.status = kStatusBlocked;
    blocked.updatedAtLocal = now;
    blocked.nextRetryAt = db::Value<Instant>::null();
    blocked.serverResponseJson = outboxJsonText(response);
    db::update<Outbox>(
        connection, blocked, db::Where<Outbox>::eq(Outbox::clientActionId, row.clientActionId));
}

// Keeps, in their order, the rows whose dependencies are all Ready. It also writes: rows with a
// dead or absent dependency are marked blocked on the connection passed in, so the caller must be
// in a job that may write.
std::vector<db::SyncOutboxData> withoutBlockedDependencies(sql::Connection &connection,
                                                           std::vector<db::SyncOutboxData> rows,
                                                           Instant now)
{
    std::vector<QStringList> dependencies;
    dependencies.reserve(rows.size());
    // The identifiers of the whole batch, once each, so a create that many rows wait for is looked
    // up a single time.
    QStringList all;
    for (const db::SyncOutboxData &row : rows) {
        dependencies.push_back(OutboxRepository::decodeDependencyIds(row.dependsOnActionIdsJson));
        for (const QString &id : dependencies.back()) {
            if (!all.contains(id))
                all << id;
        }
    }
    if (all.isEmpty())
        return rows;
    // Read once, before any row is blocked. If B depends on rejected A and C depends on B, this
    // round blocks B while C still sees B as queued and waits; C is blocked in a later round that
    // finds B blocked.
    const QHash<QString, QString> statuses = dependencyStatuses(connection, all);

    std::vector<db::SyncOutboxData> kept;
    kept.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        bool terminal = false;
        bool missing = false;
        bool waiting = false;
        for (const QString &id : dependencies[i]) {
            const auto it = statuses.constFind(id);
            switch (dependencyStateOf(it == statuses.constEnd() ? std::nullopt
                                                                : std::optional<QString>(*it))) {
                case DependencyState::Terminal:
                    terminal = true;
                    break;
                case DependencyState::Missing:
                    missing = true;
                    break;
                case DependencyState::Waiting:
                    waiting = true;
                    break;
                case DependencyState::Ready:
                    break;
            }
        }
        // The order of the tests matters: one dead dependency blocks the row even if others are
        // still waiting, and terminal is reported ahead of missing. A row that is only waiting is
        // dropped from the batch without any write, so it is looked at again next time.
        if (terminal) {
            markBlockedByDeadDependencies(
                connection, statuses, now, rows[i], dependencies[i], "dependency_terminal_state");
        } else if (missing) {
            markBlockedByDeadDependencies(
                connection, statuses, now, rows[i], dependencies[i], "dependency_missing");
        } else if (!waiting) {
            kept.push_back(std::move(rows[i]));
        }
    }
    return kept;
}

// Rows of one workstation identity go together; rows left by an earlier registration of the
// device or another location come in a later round.
std::vector<db::SyncOutboxData> singleIdentityGroup(std::vector<db::SyncOutboxData> rows)
{
    if (rows.size() < 2)
        return rows;
    // Copies, not references: the loop moves the first row out on its first turn, and the later
    // rows are still compared with these values.
    const QString clinicId = rows.front().clinicId;
    const QString locationId = rows.front().locationId;
    const QString deviceId = rows.front().deviceId;
    std::vector<db::SyncOutboxData> group;
    group.reserve(rows.size());
    for (db::SyncOutboxData &row : rows) {
        if (row.clinicId == clinicId && row.locationId == locationId && row.deviceId == deviceId)
            group.push_back(std::move(row));
    }
    return group;
}

// Makes the row due again at nextRetryAt, since the due statement takes failed rows whose retry
// time has come. The row is found by its identifier alone, whatever its status, and the attempt
// was already counted by the claim. The response is stored exactly as given.
void markFailedWithin(sql::Connection &connection,
                      const QString &clientActionId,
                      Instant now,
                      Instant nextRetryAt,
                      const QString &response)
{
    db::SyncOutboxCompanion failed;
    failed.status = kStatusFailed;
    failed.updatedAtLocal = now;
    failed.lastAttemptedAt = now;
    failed.nextRetryAt = nextRetryAt;
    failed.serverResponseJson = response;
    db::update<Outbox>(
        connection, failed, db::Where<Outbox>::eq(Outbox::clientActionId, clientActionId));
}

// Ends the automatic retries: the due statement reads only queued and failed rows, so the row
// stays put until requeueStuckActions brings it back. The source, the last failure's reason, is
// kept inside the stored JSON beside the fixed reason.
void markAttemptsExhaustedWithin(sql::Connection &connection,
                                 const QString &clientActionId,
                                 Instant now,
                                 const QString &source)
{
    Json response = Json::object();
    response["reason"] = "retry_attempt_limit_exceeded";
    response["source"] = json::utf8(source);
    response["blocked_at"] = json::utf8(db::utcIsoText(now));
    db::SyncOutboxCompanion blocked;
    blocked.status = kStatusBlocked;
    blocked.updatedAtLocal = now;
    blocked.lastAttemptedAt = now;
    blocked.nextRetryAt = db::Value<Instant>::null();
    blocked.serverResponseJson = outboxJsonText(response);
    db::update<Outbox>(
        connection, blocked, db::Where<Outbox>::eq(Outbox::clientActionId, clientActionId));
}

// The statement texts of the batch, made once.
const std::string &duePushRowsText(bool byPushUser)
{
    // Two texts are needed because the user filter changes the statement itself. Each is built
    // once, on the first call.
    static const std::string byUser = OutboxRepository::duePushRowsSql(true).toStdString();
    static const std::string anyUser = OutboxRepository::duePushRowsSql(false).toStdString();
    return byPushUser ? byUser : anyUser;
}

}  // namespace

// m_actors is built from the members because the parameters have been moved from by then. This
// relies on m_database and m_clock being declared before it in the class.
OutboxRepository::OutboxRepository(std::shared_ptr<db::LocalDatabase> database,
                                   std::shared_ptr<const Clock> clock,
                                   std::shared_ptr<UuidV7Generator> ids)
    : m_database(std::move(database))
    , m_clock(std::move(clock))
    // Without a generator of its own the process's one generator serves, which lives for the
    // whole process.
    , m_ids(ids ? std::move(ids)
                : std::shared_ptr<UuidV7Generator>(std::shared_ptr<void>(),
                                                   &UuidV7Generator::shared()))
    , m_actors(m_database, m_clock)
{}

// --- enqueue -------------------------------------------------------------------------------

QCoro::Task<QString> OutboxRepository::enqueue(OutboxDraft draft, EnqueueOptions options)
{
    // The draft and the options move into the job, which may run after this call has returned.
    // enqueueWithin opens its own transaction inside this one.
    return m_database->transaction(
        [this, draft = std::move(draft), options = std::move(options)](sql::Connection &c) {
            return enqueueWithin(c, draft, options);
        });
}

// Validates the draft, settles its identifier and encodes the revert before the transaction opens,
// so a failure in any of these writes nothing. The dependencies are then looked up and the row
// inserted in one transaction.
QString OutboxRepository::enqueueWithin(sql::Connection &connection,
                                        const OutboxDraft &draft,
                                        const EnqueueOptions &options)
{
    DesktopActionContract::validate(draft.actionType, draft.entityType, draft.payload);
    const QString clientActionId = draft.clientActionId ? *draft.clientActionId : m_ids->generate();
    const Instant now = m_clock->now();
    // For clinic c1, device d1 and action a1 the key is "c1:d1:a1". It is built from stored values
    // only, so a resend carries the same key.
    const QString idempotencyKey = draft.clinicId + u':' + draft.deviceId + u':' + clientActionId;
    const QString revertJson = options.revert ? options.revert->encode() : QString();

    connection.transaction([&](sql::Connection &c) {
        // The draft's own dependencies come first, then the creates found in the outbox, each
        // once: a draft listing a, with lookups returning b and then b and c, is stored with a, b,
        // c.
        QStringList dependencies = draft.dependsOnActionIds;
        for (const QStringList &pending :
             {pendingCreateActionIds(c, draft), pendingCreatesNamedBy(c, draft)}) {
            for (const QString &id : pending) {
                if (!dependencies.contains(id))
                    dependencies << id;
            }
        }
        Json dependencyList = Json::array();
        for (const QString &id : dependencies)
            dependencyList.push_back(json::utf8(id));

        db::SyncOutboxCompanion row;
        row.clientActionId = clientActionId;
        row.clinicId = draft.clinicId;
        row.locationId = draft.locationId;
        row.deviceId = draft.deviceId;
        row.actorUserId = draft.actorUserId;
        row.actionType = draft.actionType;
        row.entityType = draft.entityType;
        row.entityId = draft.entityId;
        row.baseServerRevision = draft.baseServerRevision;
        row.baseServerUpdatedAt = draft.baseServerUpdatedAt;
        // A draft without a payload is stored as an empty object, so the column does not hold the
        // JSON text null.
        row.payloadJson = outboxJsonText(draft.payload.is_null() ? Json::object() : draft.payload);
        row.status = kStatusQueued;
        // Rows enqueued here share one priority, so among them the push order falls to
        // created_at_local and then to rowid, which separates rows stored in the same second.
        row.priority = qint64(100);
        // A zero or negative window counts as no hold. With a window of 10 seconds, a row queued
        // at 12:00:00 cannot be selected or claimed before 12:00:10 unless the hold is cleared.
        if (options.undoWindow && options.undoWindow->count() > 0)
            row.notBeforeAt = now + *options.undoWindow;
        else
            row.notBeforeAt = db::Value<Instant>::null();
        row.createdAtLocal = now;
        row.updatedAtLocal = now;
        row.attemptCount = qint64(0);
        row.idempotencyKey = idempotencyKey;
        row.dependsOnActionIdsJson = outboxJsonText(dependencyList);
        row.localSummary = draft.localSummary;
        if (options.revert)
            row.revertJson = revertJson;
        db::insert<Outbox>(c, row);
    });
    return clientActionId;
}

// The prefix test is case-sensitive, like the GLOB in the overload it calls. Without it, a create
// would wait for an earlier create of the same entity.
QStringList OutboxRepository::pendingCreateActionIds(sql::Connection &connection,
                                                     const OutboxDraft &draft)
{
    if (!draft.entityId || draft.actionType.startsWith(u"Create"))
        return {};
    return pendingCreateActionIds(connection, draft.entityType, {*draft.entityId});
}

namespace {

// The statuses of a create that can still reach the server: waiting, being sent, or stopped where
// the review or the next sign-in puts it back in the queue. Accepted and adjusted ones are taken;
// a rejected or closed one (a registration linked to the server's duplicate among them, whose
// entity is re-keyed to the server's record) never goes, and an action waiting for it would be
// blocked for good.
constexpr const char *kCreatesStillToReachTheServer
    = R"(["queued","pushing","failed","blocked","conflicted"])";

// Every text value of the payload, at any depth, once each.
void collectPayloadTexts(const Json &value, QStringList &texts)
{
    // Numbers, booleans and nulls are passed over, and iterating an object yields its values, so
    // keys are not gathered. {"a":"x","b":[{"c":"y"},"x",5]} gives x and y.
    if (value.is_string()) {
        const QString text = json::qstring(value.get<std::string>());
        if (!text.isEmpty() && !texts.contains(text))
            texts << text;
    } else if (value.is_structured()) {
        for (const Json &element : value)
            collectPayloadTexts(element, texts);
    }
}

// Builds the array that json_each unpacks in the lookups below, so a list of any length takes one
// bound parameter.
Json jsonListOf(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &text : texts)
        list.push_back(json::utf8(text));
    return list;
}

// The first column of every row, in order, without repeats.
QStringList distinctActionIds(sql::Statement &statement)
{
    QStringList ids;
    while (statement.step()) {
        const QString id = statement.text(0);
        if (!ids.contains(id))
            ids << id;
    }
    return ids;
}

}  // namespace

// Gathers every text the draft carries without knowing which are identifiers: a name or a note
// simply matches no entity_id. The entity type is not compared, so a payload may refer to records
// of any type.
QStringList OutboxRepository::pendingCreatesNamedBy(sql::Connection &connection,
                                                    const OutboxDraft &draft)
{
    QStringList named;
    // A creating draft does not add its own entity here, as that record is what it brings into
    // being.
    if (draft.entityId && !DesktopActionContract::createsItsEntity(draft.actionType))
        named << *draft.entityId;
    collectPayloadTexts(draft.payload, named);
    if (named.isEmpty())
        return {};
    // Whatever screen queued the draft: a record it names that this desk created and the server
    // has not accepted yet goes first, and the identifier map gives the draft the server's id.
    auto statement = connection.query(
        "SELECT client_action_id FROM sync_outbox WHERE entity_id IN "
        "(SELECT value FROM json_each(?1)) AND action_type IN (SELECT value FROM json_each(?2)) "
        "AND status IN (SELECT value FROM json_each(?3)) ORDER BY rowid",
        outboxJsonText(jsonListOf(named)),
        outboxJsonText(jsonListOf(DesktopActionContract::creatingActionTypes())),
        QString::fromLatin1(kCreatesStillToReachTheServer));
    return distinctActionIds(statement);
}

// Unlike pendingCreatesNamedBy, this keeps to one entity type and knows creates by the prefix of
// their action type, not by the contract's list. The two can therefore return different actions
// for the same entity, which is why enqueueWithin merges both.
QStringList OutboxRepository::pendingCreateActionIds(sql::Connection &connection,
                                                     const QString &entityType,
                                                     const QStringList &entityIds)
{
    if (entityIds.isEmpty())
        return {};
    // The identifiers travel as one JSON array, so one statement serves any number of them.
    // GLOB, not LIKE: the prefix is matched with its case, as action types are.
    auto statement = connection.query(
        "SELECT client_action_id FROM sync_outbox WHERE entity_type = ? AND entity_id IN "
        "(SELECT value FROM json_each(?)) AND action_type GLOB 'Create*' "
        "AND status IN (SELECT value FROM json_each(?)) ORDER BY rowid",
        entityType,
        outboxJsonText(jsonListOf(entityIds)),
        QString::fromLatin1(kCreatesStillToReachTheServer));
    return distinctActionIds(statement);
}

// --- push queue ----------------------------------------------------------------------------

QString OutboxRepository::duePushRowsSql(bool byPushUser)
{
    // Each status is one range of the index on (status, priority, created_at_local), whose equal
    // keys already run in rowid order; the two ranges are merged in that order without a sort, and
    // the merge stops at the batch size, so no row of the outbox beyond the due head is read.
    const auto part = [byPushUser](const QString &status) {
        // Numbered parameters let both halves of the union share one binding of the instant and
        // one of the user. The status is placed in the text directly, and it comes only from the
        // constants above.
        return QStringLiteral(
                   "SELECT rowid AS outbox_rowid, * FROM sync_outbox WHERE status = '%1' "
                   "AND (next_retry_at IS NULL OR next_retry_at <= ?1) "
                   "AND (not_before_at IS NULL OR not_before_at <= ?1)")
                   .arg(status)
               + (byPushUser ? QStringLiteral(" AND actor_user_id = ?2") : QString());
    };
    // A compound select can order only by its result columns, so rowid has to be selected under a
    // name of its own to serve as the last key.
    return part(kStatusQueued) + QLatin1String(" UNION ALL ") + part(kStatusFailed)
           + QLatin1String(" ORDER BY priority, created_at_local, outbox_rowid LIMIT ")
           + QString::number(kPushBatchSize);
}

QString OutboxRepository::dependencyStatusesSql()
{
    // The number of places must equal kDependencyLookupChunk, because dependencyStatuses binds
    // exactly that many.
    QStringList places;
    for (int i = 0; i < kDependencyLookupChunk; ++i)
        places << QStringLiteral("?");
    return QLatin1String(
               "SELECT client_action_id, status FROM sync_outbox WHERE client_action_id IN (")
           + places.join(QLatin1String(", ")) + QLatin1Char(')');
}

// Narrows in a fixed order: due rows up to the batch size, then dependencies, then identity.
// Filtering dependencies first means the identity is set by the first row that can really go. Of
// 25 due rows with 3 waiting and 2 from another location than the first, 20 are returned. Without
// a push user, rows of every user are considered.
std::vector<db::SyncOutboxData> OutboxRepository::selectPushBatch(
    sql::Connection &connection, const std::optional<QString> &pushUser, Instant now)
{
    auto statement = connection.prepare(duePushRowsText(pushUser.has_value()));
    statement.bindInt64(1, outboxSeconds(now));
    if (pushUser)
        statement.bindText(2, QStringView(*pushUser));
    std::vector<db::SyncOutboxData> due = db::readRows<Outbox>(statement);
    return singleIdentityGroup(withoutBlockedDependencies(connection, std::move(due), now));
}

// Claims nothing, but still runs as a writing transaction, because the selection may block rows on
// the way.
QCoro::Task<std::vector<db::SyncOutboxData>> OutboxRepository::nextPushBatch()
{
    const std::optional<QString> pushUser = co_await pushSessionUserId();
    co_return co_await pushBatchJob(pushUser, false);
}

QCoro::Task<std::vector<db::SyncOutboxData>> OutboxRepository::claimPushBatch()
{
    const std::optional<QString> pushUser = co_await pushSessionUserId();
    co_return co_await pushBatchJob(pushUser, true);
}

// Not a coroutine: GCC refuses coroutine frames that hold a lambda. One transaction: the rows
// blocked on the way and the claims commit together.
QCoro::Task<std::vector<db::SyncOutboxData>> OutboxRepository::pushBatchJob(
    std::optional<QString> pushUser, bool claim)
{
    // One instant serves both selection and claim, so a row whose hold has just ended for the
    // first has also ended for the second.
    const Instant now = m_clock->now();
    return m_database->transaction([pushUser, now, claim](sql::Connection &c) {
        std::vector<db::SyncOutboxData> batch = selectPushBatch(c, pushUser, now);
        if (!claim)
            return batch;
        std::vector<db::SyncOutboxData> claimed;
        // A row whose claim fails is left out, so the caller sends only what it holds. The claim
        // changes the table and not this copy, whose attempt count is thus the value SyncPushRetry
        // expects in attemptsBefore.
        for (db::SyncOutboxData &row : batch) {
            if (claimWithin(c, row.clientActionId, now))
                claimed.push_back(std::move(row));
        }
        return claimed;
    });
}

QCoro::Task<std::optional<QString>> OutboxRepository::pushSessionUserId()
{
    return m_actors.resolvePushSessionUserId();
}

// Test and change are one UPDATE: after the first claimer the status is pushing, so a second one
// changes no row and gets false. The hold is checked again here, but next_retry_at is not; the
// selection is what honours the retry time. COALESCE keeps the time of the first attempt across
// retries.
bool OutboxRepository::claimWithin(sql::Connection &connection,
                                   const QString &clientActionId,
                                   Instant now)
{
    const qint64 at = outboxSeconds(now);
    return connection.execute(
               "UPDATE sync_outbox SET status = 'pushing', updated_at_local = ?1, "
               "first_attempted_at = COALESCE(first_attempted_at, ?1), last_attempted_at = ?1, "
               "attempt_count = attempt_count + 1 WHERE client_action_id = ?2 "
               "AND status IN ('queued', 'failed') "
               "AND (not_before_at IS NULL OR not_before_at <= ?1)",
               at,
               clientActionId)
           == 1;
}

QCoro::Task<bool> OutboxRepository::markPushing(QString clientActionId)
{
    const Instant now = m_clock->now();
    return m_database->write([id = std::move(clientActionId), now](sql::Connection &c) {
        return claimWithin(c, id, now);
    });
}

// The time is read when the call is made, not when the job runs, and the captures are copies, so
// the job does not depend on the caller's arguments.
QCoro::Task<> OutboxRepository::markRetryableFailure(QString clientActionId,
                                                     Instant nextRetryAt,
                                                     QString response)
{
    const Instant now = m_clock->now();
    return m_database->write([=](sql::Connection &c) {
        markFailedWithin(c, clientActionId, now, nextRetryAt, response);
    });
}

// Blocks the row without asking the retry policy, so the caller must already have decided that no
// attempt is left. markRetryIn is the path that makes that decision itself.
QCoro::Task<> OutboxRepository::markTerminalFailure(QString clientActionId, QString source)
{
    const Instant now = m_clock->now();
    return m_database->write(
        [=](sql::Connection &c) { markAttemptsExhaustedWithin(c, clientActionId, now, source); });
}

// Works from the attempts before the claim, not from the stored count, which the claim has already
// raised by one. Limit and back-off both use that same number, so a caller passing the stored
// count would shift both by one attempt.
void OutboxRepository::markRetryIn(sql::Connection &connection,
                                   const SyncPushRetry &retry,
                                   Instant now)
{
    if (SyncRetryPolicy::reachesAttemptLimit(retry.attemptsBefore)) {
        markAttemptsExhaustedWithin(connection, retry.clientActionId, now, retry.reason);
    } else {
        markFailedWithin(connection,
                         retry.clientActionId,
                         now,
                         SyncRetryPolicy::nextRetryAt(retry.attemptsBefore, now),
                         retry.reason);
    }
}

QCoro::Task<std::vector<db::SyncOutboxData>> OutboxRepository::pushingActions()
{
    return m_database->read([](sql::Connection &c) {
        // Rows created in the same stored second keep their insertion order through rowid.
        auto statement = c.query(
            "SELECT * FROM sync_outbox WHERE status = 'pushing' ORDER BY created_at_local, rowid");
        return db::readRows<Outbox>(statement);
    });
}

// Takes every pushing row, whoever claimed it, so it must not run while a push is under way: that
// row would become due and be sent a second time. The attempt count is left alone, so an
// interrupted push still counts as an attempt.
QCoro::Task<> OutboxRepository::recoverInterruptedPushes()
{
    const Instant now = m_clock->now();
    return m_database->write([now](sql::Connection &c) {
        c.execute(
            "UPDATE sync_outbox SET status = 'failed', next_retry_at = NULL, "
            "updated_at_local = ? WHERE status = 'pushing'",
            outboxSeconds(now));
    });
}

QCoro::Task<bool> OutboxRepository::recordsAwaitReread()
{
    return m_database->read([](sql::Connection &c) { return db::serverRecordsAwaitReread(c); });
}

// Gives stuck rows a fresh start and returns how many were changed. The count goes back to 0
// because the attempt limit is judged by it; a row that had used up its attempts would otherwise
// have none left. A requeued row still goes through the dependency check and can be blocked again.
QCoro::Task<qint64> OutboxRepository::requeueStuckActions()
{
    const Instant now = m_clock->now();
    return m_database->write([now](sql::Connection &c) {
        const qint64 at = outboxSeconds(now);
        const qint64 stuck = c.execute(
            "UPDATE sync_outbox SET status = 'queued', attempt_count = 0, next_retry_at = NULL, "
            "updated_at_local = ? WHERE status IN ('blocked', 'failed')",
            at);
        // Conflicted rows return to the queue only when sync_conflicts holds no entry for them;
        // one with an entry stays as it is. The first update leaves its rows queued, so no row is
        // counted twice.
        const qint64 unresolved = c.execute(
            "UPDATE sync_outbox SET status = 'queued', attempt_count = 0, next_retry_at = NULL, "
            "updated_at_local = ? WHERE status = 'conflicted' AND client_action_id NOT IN "
            "(SELECT client_action_id FROM sync_conflicts)",
            at);
        return stuck + unresolved;
    });
}

// Ends only the wait of failed rows. Their attempt counts stay, so they come no further from the
// attempt limit, and blocked rows are not touched.
QCoro::Task<qint64> OutboxRepository::resetTransientBackoff()
{
    const Instant now = m_clock->now();
    return m_database->write([now](sql::Connection &c) {
        return c.execute(
            "UPDATE sync_outbox SET next_retry_at = NULL, updated_at_local = ? "
            "WHERE status = 'failed' AND next_retry_at IS NOT NULL",
            outboxSeconds(now));
    });
}

// Goes further than resetTransientBackoff by also ending undo holds, after which those rows can be
// claimed at once. The last condition leaves out rows with neither time set, so they keep their
// updated_at_local and are not counted.
QCoro::Task<qint64> OutboxRepository::dueEveryUnsentAction()
{
    const Instant now = m_clock->now();
    return m_database->write([now](sql::Connection &c) {
        return c.execute(
            "UPDATE sync_outbox SET next_retry_at = NULL, not_before_at = NULL, "
            "updated_at_local = ? WHERE status IN ('queued', 'failed') "
            "AND (next_retry_at IS NOT NULL OR not_before_at IS NOT NULL)",
            outboxSeconds(now));
    });
}

// Does two separate clean-ups in one job: it closes refused or blocked preference rows, then
// deletes local payment records tied to a discarded payment action. The number returned covers the
// preference rows only.
QCoro::Task<qint64> OutboxRepository::discardStaleUiPreferenceRows()
{
    const Instant now = m_clock->now();
    return m_database->write([now](sql::Connection &c) {
        const qint64 discarded = c.execute(
            "UPDATE sync_outbox SET status = 'discarded', next_retry_at = NULL, "
            "updated_at_local = ? WHERE entity_type = 'ui_preferences' "
            "AND status IN ('rejected', 'blocked')",
            outboxSeconds(now));
        // Only records with neither a server payment request nor a server revision are deleted, so
        // a payment the server has answered for keeps its local record.
        c.execute(
            "DELETE FROM local_payment_records WHERE server_payment_request_id IS NULL "
            "AND server_revision IS NULL AND id IN (SELECT entity_id FROM sync_outbox "
            "WHERE entity_type = 'payment' AND status = 'discarded' "
            "AND entity_id IS NOT NULL)");
        return discarded;
    });
}

// Reads back the list enqueueWithin stores, keeping order and repeats. Elements that are not text
// are skipped, so ["a",5,"b"] gives a and b, and valid JSON other than an array gives none without
// a warning.
QStringList OutboxRepository::decodeDependencyIds(const QString &text)
{
    QStringList ids;
    if (text == u"[]")
        return ids;  // most rows wait for nothing: no parser for them
    Json decoded;
    try {
        decoded = json::parse(text);
    } catch (const json::JsonError &) {
        // Not fatal: the row is pushed without waiting, and the server judges it.
        qCWarning(lcOutbox) << "outbox dependency list is not valid JSON; treated as none";
        return ids;
    }
    if (!decoded.is_array())
        return ids;
    for (const Json &element : decoded) {
        if (element.is_string())
            ids << json::qstring(element.get<std::string>());
    }
    return ids;
}

}  // namespace navira
