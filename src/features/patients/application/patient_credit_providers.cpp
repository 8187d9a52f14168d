#include "features/patients/application/patient_credit_providers.h"

#include "core/db/desk_change_set.h"
#include "core/db/local_database_providers.h"
#include "core/network/api_client_providers.h"
#include "core/session/desk_actor_repository.h"
#include "core/state/table_watch.h"
#include "core/sync_engine/sync_engine_providers.h"

#include <QCoroSignal>

namespace navira {

namespace {

QCoro::Task<std::optional<QString>> clinicOf(std::shared_ptr<db::LocalDatabase> database)
{
    const std::optional<ConnectionRecord> connection = co_await resolveActiveConnection(*database);
    if (!connection || connection->clinicId.isEmpty())
        co_return std::nullopt;
    co_return connection->clinicId;
}

QCoro::Task<PatientCredit> loadCredit(std::shared_ptr<db::LocalDatabase> database,
                                      std::shared_ptr<PatientCreditApi> api,
                                      QString patientId)
{
    const std::optional<QString> clinicId = co_await clinicOf(database);
    if (!clinicId)
        co_return PatientCredit{};
    co_return co_await api->fetch(*clinicId, std::move(patientId));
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
        auto notifier = std::make_unique<PatientCreditNotifier>(
            [database, api, patientId] { return loadCredit(database, api, patientId); });
        watchChanges(ref,
                     *database,
                     db::anyOfTables(db::tableNames<db::ClinicConnectionsTable>()),
                     [raw = notifier.get()] { raw->refresh(); });
        return notifier;
    }};

std::optional<PatientCreditDepositRequest> PatientCreditPendingDeposits::pendingFor(
    const QString &patientId) const
{
    const auto found = m_requests.constFind(patientId);
    if (found == m_requests.constEnd())
        return std::nullopt;
    return *found;
}

void PatientCreditPendingDeposits::keep(const PatientCreditDepositRequest &request)
{
    m_requests.insert(request.patientId, request);
}

void PatientCreditPendingDeposits::drop(const QString &patientId)
{
    m_requests.remove(patientId);
}

const state::Provider<std::shared_ptr<PatientCreditPendingDeposits>>
    patientCreditPendingDepositsProvider{
        "patientCreditPendingDepositsProvider", [](state::Ref &) {
            return std::make_shared<PatientCreditPendingDeposits>();
        }};

QCoro::Task<std::optional<QString>> activeCreditClinicId(state::ProviderContainer &container)
{
    return clinicOf(container.read(db::localDatabaseProvider));
}

QCoro::Task<std::optional<qint64>> currentCreditBalance(state::ProviderContainer &container,
                                                        QString patientId)
{
    if (patientId.isEmpty() || container.read(syncSnapshotProvider).state == DeskSyncState::offline)
        co_return std::nullopt;
    // The member stays while it is listened to; a panel that shows it may keep it longer.
    const state::Subscription keep
        = container.listen(patientCreditProvider(patientId), [](auto &&...) {});
    PatientCreditNotifier &notifier = container.notifier(patientCreditProvider(patientId));
    if (!notifier.state().isLoading())
        notifier.refresh();
    while (notifier.state().isLoading())
        co_await qCoro(&notifier, &state::NotifierBase::changed);
    const PatientCredit *credit = notifier.state().value();
    co_return credit ? credit->balance : std::nullopt;
}

}  // namespace navira
