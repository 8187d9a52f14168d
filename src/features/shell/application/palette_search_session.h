#pragma once

// The palette's entity searches for one opening. Results are kept per query text only while the
// palette is open, and only for the data they were read from: every committed change of the
// searched tables or of the clinic connections, and every raise of the sync refresh counter,
// starts a new data epoch. A later user (after a sign-out) or another clinic therefore never sees
// the lines of an earlier one, and synced changes show at once. The most recent payments are read
// once per epoch, as soon as the palette opens, and every text of the epoch is matched against
// them in memory; a text typed before they arrive reads them itself.

#include "core/db/local_database.h"
#include "features/shell/data/palette_search_repository.h"
#include "features/shell/domain/palette_view.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/subscription.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace navira {

class PaletteSearchSession : public QObject
{
    Q_OBJECT

public:
    // Searches `query`; with `payments`, its payments are found in that window.
    using Search = std::function<QCoro::Task<PaletteEntityResults>(
        QString query, std::shared_ptr<const PalettePaymentWindow> payments)>;
    using ReadPayments = std::function<QCoro::Task<std::shared_ptr<const PalettePaymentWindow>>()>;
    // The sync refresh counter's value now.
    using SyncRefreshValue = std::function<quint64()>;

    // Without `readPayments` every search reads its payments itself.
    PaletteSearchSession(Search search,
                         SyncRefreshValue syncRefresh,
                         ReadPayments readPayments = {},
                         QObject *parent = nullptr);
    ~PaletteSearchSession() override;

    // Follows the database's committed changes and the sync refresh counter of `container`, and
    // starts reading the payments.
    void watch(state::ProviderContainer &container, const db::LocalDatabase &database);

    // Makes `query` (as typed) the current text: below two normalised characters nothing is
    // searched; a text already searched in this epoch shows its lines again; else a search starts.
    void setQuery(const QString &query);
    const QString &query() const { return m_query; }
    // None below two characters, else loading (with the epoch's earlier lines of the text, if
    // any) or the lines.
    std::optional<PaletteEntityState> current() const;

    // The data under the results changed: starts a new epoch and searches the current text again.
    void dataChanged();

    // The palette closed: every kept result goes, and no change is followed any more.
    void close();

    // How many searches were started, for tests and the benchmark.
    int searchesStarted() const { return m_searchesStarted; }
    // How many of them were given the payments read for their epoch.
    int searchesGivenPayments() const { return m_searchesGivenPayments; }

signals:
    void changed();

private:
    struct CacheKey
    {
        QString query;
        quint64 syncRefresh = 0;
        quint64 epoch = 0;
        bool operator<(const CacheKey &other) const
        {
            if (query != other.query)
                return query < other.query;
            if (syncRefresh != other.syncRefresh)
                return syncRefresh < other.syncRefresh;
            return epoch < other.epoch;
        }
    };

    CacheKey keyOf(const QString &query) const;
    void start(const CacheKey &key);
    // Starts reading the payments of the current epoch unless they are read or being read.
    void readPaymentsOfEpoch();

    // The payments of one epoch (the query of the key is empty); none while they are read.
    struct EpochPayments
    {
        CacheKey key;
        std::shared_ptr<const PalettePaymentWindow> window;
    };

    Search m_search;
    SyncRefreshValue m_syncRefresh;
    ReadPayments m_readPayments;
    std::optional<EpochPayments> m_payments;
    QString m_query;
    quint64 m_epoch = 0;
    std::map<CacheKey, PaletteEntityState> m_cache;
    // What an earlier epoch showed for the current text, kept while its new search runs.
    std::optional<std::pair<QString, PaletteEntityResults>> m_stale;
    int m_searchesStarted = 0;
    int m_searchesGivenPayments = 0;
    state::Subscription m_watch;
};

}  // namespace navira
