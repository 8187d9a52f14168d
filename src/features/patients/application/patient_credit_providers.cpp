/*
 * Reads a patient's credit from the server and keeps deposit requests in the local database until
 * they are dropped. A credit read goes from the active connection's clinic to the id the server
 * knows the patient by, and only then to the API; if either is missing it ends with a default
 * credit and no request. The provider reads again when the connection changes and, for a patient
 * the server has not taken yet, when the id maps or the outbox change. Pending deposits are stored
 * as JSON under a kind, a patient and an owner, made of clinic and user.
 */
#include "features/patients/application/patient_credit_providers.h"

#include "core/db/desk_change_set.h"
#include "core/db/local_database_providers.h"
#include "core/network/api_client_providers.h"
#include "core/session/desk_actor_repository.h"
#include "core/state/table_watch.h"
#include "core/sync/id_map_repository.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/time/clinic_time_providers.h"

#include <atomic>

namespace navira {

namespace {

QCoro::Task<std::optional<QString>> clinicOf(std::shared_ptr<db::LocalDatabase> database)
{
    const std::optional<ConnectionRecord> connection = co_await resolveActiveConnection(*database);
    // A connection that has no clinic id yet counts as no connection.
    if (!connection || connection->clinicId.isEmpty())
        co_return std::nullopt;
    co_return connection->clinicId;
}

// The id the server knows the patient by: its own once the registration was mapped; none while
// the patient is known only on this desk (a registration not accepted yet, or refused), whose
// credit the server cannot hold.
QCoro::Task<std::optional<QString>> serverPatientId(std::shared_ptr<db::LocalDatabase> database,
                                                    QString patientId)
{
    // This function is not a coroutine, so its parameter is gone once it returns; the closure
    // therefore has to own the id. The database is kept alive by the caller's frame.
    return database->read([id = std::move(patientId)](sql::Connection &c) {
        const QString canonical = IdMapRepository::canonicalizeIn(c, id);
        // A different canonical id means the registration was mapped, so the outbox need not be
        // asked.
        if (canonical != id)
            return std::optional<QString>(canonical);
        // A CreatePatient row still waiting or refused gives none. An accepted one, or no row at
        // all, as for a patient who was not registered here, gives the id itself.
        const bool localOnly = c.queryValue(
                                    "SELECT 1 FROM sync_outbox WHERE entity_id = ?1 "
                                    "AND action_type = 'CreatePatient' "
                                    "AND status NOT IN ('accepted', 'adjusted') LIMIT 1",
                                    id)
                                   .has_value();
        return localOnly ? std::nullopt : std::optional<QString>(id);
    });
}

// `unsent` is set while the patient is known only on this desk, and cleared once it is read.
QCoro::Task<PatientCredit> loadCredit(std::shared_ptr<db::LocalDatabase> database,
                                      std::shared_ptr<PatientCreditApi> api,
                                      QString patientId,
                                      std::shared_ptr<std::atomic<bool>> unsent)
{
    const std::optional<QString> clinicId = co_await clinicOf(database);
    if (!clinicId)
        co_return PatientCredit{};
    const std::optional<QString> serverId
        = co_await serverPatientId(database, std::move(patientId));
    // Set before the request, so a failed fetch still leaves the flag right. Without a clinic it
    // keeps its former value, and a caller with no use for it passes null.
    if (unsent)
        unsent->store(!serverId);
    if (!serverId)
        co_return PatientCredit{};
    co_return co_await api->fetch(*clinicId, *serverId);
}

}  // namespace

const state::Provider<std::shared_ptr<PatientCreditApi>> patientCreditApiProvider{
    "patientCreditApiProvider", [](state::Ref &ref) {
        return std::make_shared<PatientCreditApi>(ref.watch(apiClientProvider));
    }};

const state::AutoDisposeNotifierFamily<PatientCreditNotifier, QString> patientCreditProvider{
    "patientCreditProvider", [](state::Ref &ref, const QString &patientId) {
        std::shared_ptr<db::LocalDatabase> database = ref.watch(db::localDatabaseProvider);
        std::shared_ptr<PatientCreditApi> api = ref.watch(patientCreditApiProvider);
        // Shared by the load, which writes it, and the outbox watcher, which reads it. It starts
        // false, so outbox changes before the first load cause no refresh.
        auto unsent = std::make_shared<std::atomic<bool>>(false);
        auto notifier = std::make_unique<PatientCreditNotifier>([database, api, patientId, unsent] {
            return loadCredit(database, api, patientId, unsent);
        });
        // Another connection can mean another clinic, and so another credit. The callback holds a
        // bare pointer, which stays good when the unique_ptr is returned but must not be used
        // after the notifier is gone.
        watchChanges(ref,
                     *database,
                     db::anyOfTables(db::tableNames<db::ClinicConnectionsTable>()),
                     [raw = notifier.get()] { raw->refresh(); });
        // A patient registered on this desk is read once the server has taken the registration.
        watchChanges(ref,
                     *database,
                     db::anyOfTables(db::tableNames<db::SyncIdMapsTable, db::SyncOutboxTable>()),
                     [raw = notifier.get(), unsent] {
                         // These tables also change for other work. Without this check each such
                         // change would send a request for a patient the server already knows.
                         if (unsent->load())
                             raw->refresh();
                     });
        return notifier;
    }};

namespace {

QCoro::Task<std::optional<db::PendingMoneyOwner>> ownerOf(
    std::shared_ptr<db::LocalDatabase> database, std::shared_ptr<const Clock> clock)
{
    const std::optional<QString> clinicId = co_await clinicOf(database);
    if (!clinicId)
        co_return std::nullopt;
    DeskActorRepository actors(database, clock);
    const std::optional<DeskActor> actor = co_await actors.resolveActor();
    // Only a missing clinic gives no owner; when no actor is resolved the owner has an empty user
    // id.
    co_return db::PendingMoneyOwner{*clinicId, actor ? actor->userId : QString()};
}

std::optional<QString> depositText(const json::Json &request, const char *key)
{
    const auto found = request.find(key);
    // A missing key, a JSON null and a value of another type all read as none.
    if (found == request.end() || !found->is_string())
        return std::nullopt;
    return json::toQString(*found);
}

// The clinic and user are left out because they form the owner the request is stored under;
// depositOf() takes them from there.
json::Json depositJson(const PatientCreditDepositRequest &request)
{
    json::Json out = json::Json::object();
    out["patient_id"] = json::utf8(request.patientId);
    out["amount"] = request.amount;
    out["method"] = json::utf8(request.method);
    // Left out rather than written as null when there is none; reading it back gives none again.
    if (request.note)
        out["note"] = json::utf8(*request.note);
    out["idempotency_key"] = json::utf8(request.idempotencyKey);
    return out;
}

// None for a stored request that cannot be read back whole: it is never sent half-remembered.
std::optional<PatientCreditDepositRequest> depositOf(const json::Json &stored,
                                                     const db::PendingMoneyOwner &owner)
{
    PatientCreditDepositRequest request;
    const auto amount = stored.find("amount");
    const std::optional<QString> patientId = depositText(stored, "patient_id");
    const std::optional<QString> method = depositText(stored, "method");
    const std::optional<QString> key = depositText(stored, "idempotency_key");
    // The end test comes before the amount is dereferenced. A stored 1500 passes, while 1500.0 or
    // a quoted "1500" is refused. A missing note does not count against the request.
    if (!patientId || !method || !key || key->isEmpty() || amount == stored.end()
        || !amount->is_number_integer())
        return std::nullopt;
    request.patientId = *patientId;
    request.clinicId = owner.clinicId;
    request.userId = owner.userId;
    request.amount = amount->get<qint64>();
    request.method = *method;
    request.note = depositText(stored, "note");
    request.idempotencyKey = *key;
    return request;
}

}  // namespace

// The copy for m_requests must be taken before the pointer is moved away. Members are initialised
// in declaration order, so m_requests has to be declared ahead of m_database.
PatientCreditPendingDeposits::PatientCreditPendingDeposits(
    std::shared_ptr<db::LocalDatabase> database, std::shared_ptr<const Clock> clock)
    : m_requests(database), m_database(std::move(database)), m_clock(std::move(clock))
{}

QCoro::Task<std::optional<PatientCreditDepositRequest>> PatientCreditPendingDeposits::pendingFor(
    QString patientId)
{
    const std::optional<db::PendingMoneyOwner> owner = co_await ownerOf(m_database, m_clock);
    if (!owner)
        co_return std::nullopt;
    const std::optional<json::Json> stored
        = co_await m_requests.find(db::PendingMoneyKind::creditDeposit, patientId, *owner);
    if (!stored)
        co_return std::nullopt;
    std::optional<PatientCreditDepositRequest> request = depositOf(*stored, *owner);
    // The patient id inside the stored request must match the one asked for, so an entry that
    // names someone else is not offered.
    if (request && request->patientId != patientId)
        co_return std::nullopt;
    co_return request;
}

QCoro::Task<> PatientCreditPendingDeposits::keep(PatientCreditDepositRequest request)
{
    // The owner comes from the request, not from who is active now, so a change of user in the
    // meantime does not move the deposit to another owner.
    const db::PendingMoneyOwner owner{request.clinicId, request.userId};
    co_await m_requests.keep(db::PendingMoneyKind::creditDeposit,
                             request.patientId,
                             owner,
                             depositJson(request),
                             m_clock->now());
}

QCoro::Task<> PatientCreditPendingDeposits::drop(QString patientId)
{
    // Uses the owner active now, which names the entry keep() wrote only while clinic and user are
    // still those of the request.
    const std::optional<db::PendingMoneyOwner> owner = co_await ownerOf(m_database, m_clock);
    if (!owner)
        co_return;
    co_await m_requests.drop(db::PendingMoneyKind::creditDeposit, std::move(patientId), *owner);
}

QCoro::Task<bool> PatientCreditPendingDeposits::othersAwaiting(QString patientId)
{
    // Without a database nothing can be waiting, and resolving the owner would dereference the
    // null pointer.
    if (!m_database)
        co_return false;
    const std::optional<db::PendingMoneyOwner> owner = co_await ownerOf(m_database, m_clock);
    if (!owner)
        co_return false;
    co_return co_await m_requests.heldByAnother(
        db::PendingMoneyKind::creditDeposit, std::move(patientId), *owner);
}

const state::Provider<std::shared_ptr<PatientCreditPendingDeposits>>
    patientCreditPendingDepositsProvider{
        "patientCreditPendingDepositsProvider", [](state::Ref &ref) {
            return std::make_shared<PatientCreditPendingDeposits>(
                ref.watch(db::localDatabaseProvider), ref.watch(clockProvider));
        }};

QCoro::Task<std::optional<db::PendingMoneyOwner>> activeCreditOwner(
    state::ProviderContainer &container)
{
    // The container is read before the task is made; the task holds the database and clock itself
    // and does not need the container later.
    return ownerOf(container.read(db::localDatabaseProvider), container.read(clockProvider));
}

QCoro::Task<std::optional<qint64>> currentCreditBalance(state::ProviderContainer &container,
                                                        QString patientId)
{
    // No patient or no connection answers none at once, without touching the database or the
    // server.
    if (patientId.isEmpty() || container.read(syncSnapshotProvider).state == DeskSyncState::offline)
        co_return std::nullopt;
    // Read here, over what the read needs held by value, rather than by waiting on the patient's
    // credit notifier: that member is made again or disposed while the payment panel waits (a
    // connection change, the patient panel that showed it closing), and a wait on it then never
    // ends or wakes on a notifier already freed.
    std::shared_ptr<db::LocalDatabase> database = container.read(db::localDatabaseProvider);
    // Both container reads come before the first co_await, so the reference is not used once this
    // has been suspended.
    std::shared_ptr<PatientCreditApi> api = container.read(patientCreditApiProvider);
    std::optional<qint64> balance;
    try {
        // No watcher follows this read, hence the null flag.
        const PatientCredit credit = co_await loadCredit(
            std::move(database), std::move(api), std::move(patientId), nullptr);
        balance = credit.balance;
    } catch (...) {
        // Unknown, as when the notifier's read fails: the panel offers no credit.
        balance.reset();
    }
    co_return balance;
}

}  // namespace navira
