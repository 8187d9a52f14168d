/*
 * Binds the mirror's patient reads to notifiers that run them again when the tables behind them
 * change. A family member builds a load closure holding its repository and key, hands it to a new
 * notifier, then registers a watch on the same ref whose callback refreshes that notifier. The
 * page and the count share one way of stopping their reads and one set of watched tables, while
 * the single patient is watched through change filters. The therapist roster reads no table
 * itself: it is derived from the front desk snapshot and follows its state.
 */
#include "features/patients/application/patient_list_providers.h"

#include "core/db/desk_change_set.h"
#include "core/db/local_database_providers.h"
#include "core/state/table_watch.h"
#include "core/sync/id_map_repository.h"
#include "features/appointments/application/front_desk_providers.h"

#include <QSet>

namespace navira {

namespace {

// The tables besides the patients that a listed patient is built from.
QSet<QString> patientListSideTables()
{
    // Used by the list, the count and the single patient alike: a further table that a listed
    // patient is built from has to be added here, or none of them reloads when it is written.
    return db::tableNames<db::ReceivableSummariesTable, db::ClinicConnectionsTable>();
}

// The repository stays alive until the load ends, even when the notifier goes first.
QCoro::Task<PatientListPage> loadPatientPage(std::shared_ptr<PatientListRepository> repository,
                                             PatientListQuery query,
                                             std::shared_ptr<const sql::ReadStop> stop)
{
    // Awaited here rather than returned as a bare task, because this coroutine's frame holds the
    // repository until the read ends; a plain return would let go of this copy at once.
    co_return co_await repository->pageAhead(std::move(query), std::move(stop));
}

QCoro::Task<int> loadPatientCount(std::shared_ptr<PatientListRepository> repository,
                                  PatientListQuery query,
                                  std::shared_ptr<const sql::ReadStop> stop)
{
    co_return co_await repository->count(std::move(query), std::move(stop));
}

// The stop of a member's reads, set when the member goes: a search typed over (each key is a
// member of its own, let go when the page follows the next) stops its page and its count, so
// the database worker, which runs one read at a time, does not keep the newest key's page
// waiting behind theirs.
std::shared_ptr<sql::ReadStop> readsStoppedOnDispose(state::Ref &ref)
{
    // One stop serves the first load and every refresh of a member, since it is made when the load
    // closure is built and not when it runs. Setting it therefore ends the member's reading for
    // good, not a single load.
    auto stop = std::make_shared<sql::ReadStop>();
    ref.onDispose([stop] { stop->stop(); });
    return stop;
}

// Loads again after a write to the patients or the tables a listed patient is built from.
template<typename Notifier>
void refreshOnListWrites(state::Ref &ref, Notifier *notifier)
{
    QSet<QString> tables = patientListSideTables();
    tables.insert(db::tableName<db::PatientsTable>());
    // The callback holds a bare pointer, so the watch, tied to ref, must not outlast the notifier
    // that the same provider hands over.
    watchTables(ref, *ref.watch(db::localDatabaseProvider), std::move(tables), [notifier] {
        notifier->refresh();
    });
}

QCoro::Task<std::optional<PatientListItem>> loadPatientItem(
    std::shared_ptr<PatientListRepository> repository, QString patientId)
{
    const QStringList ids{patientId};
    std::vector<PatientListItem> found = co_await repository->itemsWithIds(ids);
    // An identifier that yields no row is a normal, empty result and not an error, so a screen can
    // tell a patient who is not listable from a read that failed.
    if (found.empty())
        co_return std::nullopt;
    co_return std::move(found.front());
}

QCoro::Task<QString> loadCanonicalId(std::shared_ptr<IdMapRepository> maps, QString patientId)
{
    co_return co_await maps->canonicalize(std::move(patientId));
}

}  // namespace

const state::Provider<std::shared_ptr<PatientListRepository>> patientListRepositoryProvider{
    "patientListRepositoryProvider", [](state::Ref &ref) {
        return std::make_shared<PatientListRepository>(ref.watch(db::localDatabaseProvider));
    }};

const state::AutoDisposeNotifierFamily<PatientListNotifier, PatientListQuery> patientsListProvider{
    "patientsListProvider", [](state::Ref &ref, const PatientListQuery &query) {
        auto repository = ref.watch(patientListRepositoryProvider);
        // The query is captured by value because the closure runs again at each refresh, when the
        // reference passed in here may have ended.
        auto notifier = std::make_unique<PatientListNotifier>(
            [repository, query, stop = readsStoppedOnDispose(ref)] {
                return loadPatientPage(repository, query, stop);
            });
        refreshOnListWrites(ref, notifier.get());
        return notifier;
    }};

const state::AutoDisposeNotifierFamily<PatientCountNotifier, PatientListQuery>
    patientsCountProvider{"patientsCountProvider",
                          [](state::Ref &ref, const PatientListQuery &query) {
                              // The key is used as it comes and is not passed through
                              // patientListCountQuery here. A caller that watches with a page's
                              // own query gets a member, and a read, that the other pages do not
                              // share.
                              auto repository = ref.watch(patientListRepositoryProvider);
                              auto notifier = std::make_unique<PatientCountNotifier>(
                                  [repository, query, stop = readsStoppedOnDispose(ref)] {
                                      return loadPatientCount(repository, query, stop);
                                  });
                              refreshOnListWrites(ref, notifier.get());
                              return notifier;
                          }};

const state::AutoDisposeNotifierFamily<PatientItemNotifier, QString> patientListItemProvider{
    "patientListItemProvider", [](state::Ref &ref, const QString &patientId) {
        auto repository = ref.watch(patientListRepositoryProvider);
        // Unlike the page and the count, this load is given no stop, so a read already begun is
        // not told to end when the member goes.
        auto notifier = std::make_unique<PatientItemNotifier>(
            [repository, patientId] { return loadPatientItem(repository, patientId); });
        const db::DeskChangeFilter patient = db::patientWithId(patientId);
        const db::DeskChangeFilter side = db::anyOfTables(patientListSideTables());
        watchChanges(
            ref,
            *ref.watch(db::localDatabaseProvider),
            [patient, side](const db::DeskChangeSet &change) {
                // Either match is enough. The side tables are matched whole, because their filter
                // knows nothing of the patient.
                return patient(change) || side(change);
            },
            [raw = notifier.get()] { raw->refresh(); });
        return notifier;
    }};

const state::AutoDisposeNotifierFamily<CanonicalPatientIdNotifier, QString>
    canonicalPatientIdProvider{
        "canonicalPatientIdProvider", [](state::Ref &ref, const QString &patientId) {
            const std::shared_ptr<db::LocalDatabase> database
                = ref.watch(db::localDatabaseProvider);
            auto maps = std::make_shared<IdMapRepository>(database);
            auto notifier = std::make_unique<CanonicalPatientIdNotifier>(
                [maps, patientId] { return loadCanonicalId(maps, patientId); });
            // The map table is watched as a whole, so a mapping written for another record also
            // repeats this lookup, even if the answer stays the same.
            watchTables(
                ref, *database, db::tableNames<db::SyncIdMapsTable>(), [raw = notifier.get()] {
                    raw->refresh();
                });
            return notifier;
        }};

// The set only answers whether a therapist was met before; the vector keeps the order. Columns
// with identifiers a, b, a, c give a, b, c, with the fields of the first a, and no columns give an
// empty roster.
std::vector<TherapistDemo> patientTherapistRoster(const std::vector<TherapistDemo> &columns)
{
    std::vector<TherapistDemo> roster;
    QSet<QString> seen;
    for (const TherapistDemo &column : columns) {
        if (!seen.contains(column.id)) {
            seen.insert(column.id);
            roster.push_back(column);
        }
    }
    return roster;
}

const state::Provider<PatientTherapistRoster> patientTherapistRosterProvider{
    "patientTherapistRosterProvider", [](state::Ref &ref) {
        const state::AsyncValue<FrontDeskSnapshotPtr> &today = ref.watch(frontDeskSnapshotProvider);
        std::optional<std::vector<TherapistDemo>> roster;
        // Two things can be missing: the value itself, before a first snapshot, and the snapshot
        // behind the pointer. Both have to be tested before the therapists are read.
        if (today.value() && *today.value())
            roster = patientTherapistRoster((*today.value())->therapists);
        // The error is tested before loading, so a snapshot that carries both is passed on as
        // failed. Either way the roster already known goes along with the state.
        if (today.hasError())
            return PatientTherapistRoster::error(today.error(), std::move(roster));
        if (today.isLoading())
            return PatientTherapistRoster::loading(std::move(roster));
        // Reached with no roster when the snapshot pointer is null; the filter then gets an empty
        // list as data instead of waiting.
        return PatientTherapistRoster::data(roster.value_or(std::vector<TherapistDemo>{}));
    }};

}  // namespace navira
