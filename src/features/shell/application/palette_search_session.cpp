#include "features/shell/application/palette_search_session.h"

#include "core/state/table_watch.h"
#include "foundation/state/guarded_task.h"

namespace navira {

namespace {

// What the palette reads: the three entity tables and the connection that scopes them.
QSet<QString> paletteWatchedTables()
{
    return db::tableNames<db::PatientsTable,
                          db::AppointmentsTable,
                          db::LocalPaymentRecordsTable,
                          db::ClinicConnectionsTable>();
}

}  // namespace

PaletteSearchSession::PaletteSearchSession(Search search,
                                           SyncRefreshValue syncRefresh,
                                           ReadPayments readPayments,
                                           QObject *parent)
    : QObject(parent)
    , m_search(std::move(search))
    , m_syncRefresh(std::move(syncRefresh))
    , m_readPayments(std::move(readPayments))
{}

PaletteSearchSession::~PaletteSearchSession() = default;

void PaletteSearchSession::watch(state::ProviderContainer &container,
                                 const db::LocalDatabase &database)
{
    m_watch = watchTables(container, database, paletteWatchedTables(), [this] { dataChanged(); });
    readPaymentsOfEpoch();
}

void PaletteSearchSession::readPaymentsOfEpoch()
{
    const CacheKey key = keyOf(QString());
    if (!m_readPayments || (m_payments && !(m_payments->key < key) && !(key < m_payments->key)))
        return;
    m_payments = EpochPayments{key, nullptr};
    const auto keep = [this, key](std::shared_ptr<const PalettePaymentWindow> window) {
        // Payments of an earlier epoch would match texts against data that has changed.
        if (m_payments && !(m_payments->key < key) && !(key < m_payments->key))
            m_payments->window = std::move(window);
    };
    // A failed read leaves each search to read its payments itself.
    state::runGuarded(this, m_readPayments(), keep, [](std::exception_ptr) {});
}

PaletteSearchSession::CacheKey PaletteSearchSession::keyOf(const QString &query) const
{
    return CacheKey{query, m_syncRefresh ? m_syncRefresh() : 0, m_epoch};
}

void PaletteSearchSession::setQuery(const QString &query)
{
    if (query != m_query)
        m_stale.reset();
    m_query = query;
    if (paletteNormalizedQuery(query).size() >= kPaletteMinQueryLength) {
        const CacheKey key = keyOf(query);
        if (m_cache.find(key) == m_cache.end())
            start(key);
    }
    emit changed();
}

std::optional<PaletteEntityState> PaletteSearchSession::current() const
{
    if (paletteNormalizedQuery(m_query).size() < kPaletteMinQueryLength)
        return std::nullopt;
    const auto found = m_cache.find(keyOf(m_query));
    if (found == m_cache.end())
        return PaletteEntityState{true, {}};
    PaletteEntityState state = found->second;
    if (state.loading && m_stale && m_stale->first == m_query)
        state.results = m_stale->second;
    return state;
}

void PaletteSearchSession::dataChanged()
{
    if (const auto shown = m_cache.find(keyOf(m_query));
        shown != m_cache.end() && !shown->second.loading)
        m_stale.emplace(m_query, shown->second.results);
    m_cache.clear();
    ++m_epoch;
    readPaymentsOfEpoch();
    setQuery(m_query);
}

void PaletteSearchSession::close()
{
    m_watch = {};
    m_cache.clear();
    m_stale.reset();
    m_payments.reset();
    ++m_epoch;
}

void PaletteSearchSession::start(const CacheKey &key)
{
    ++m_searchesStarted;
    m_cache[key] = PaletteEntityState{true, {}};
    // A sync run raises the counter without a table change: its payments are read again.
    readPaymentsOfEpoch();
    std::shared_ptr<const PalettePaymentWindow> payments;
    if (m_payments && m_payments->key.syncRefresh == key.syncRefresh
        && m_payments->key.epoch == key.epoch)
        payments = m_payments->window;
    if (payments)
        ++m_searchesGivenPayments;
    const auto finish = [this, key](PaletteEntityResults results) {
        // A search of an earlier epoch has nowhere to go: its entry was dropped with the epoch.
        const auto entry = m_cache.find(key);
        if (entry == m_cache.end())
            return;
        entry->second = PaletteEntityState{false, std::move(results)};
        if (key.query == m_query)
            m_stale.reset();
        emit changed();
    };
    state::runGuarded(
        this, m_search(key.query, std::move(payments)), finish, [finish](std::exception_ptr) {
            // A failed search shows as one that found nothing.
            finish(PaletteEntityResults{});
        });
}

}  // namespace navira
