#pragma once

// The palette's entity searches for one opening. Results are kept per query text only while the
// palette is open, and only for the data they were read from: every committed change of the
// searched tables or of the clinic connections, and every raise of the sync refresh counter,
// starts a new data epoch. A later user (after a sign-out) or another clinic therefore never sees
// the lines of an earlier one, and synced changes show at once.

#include "core/db/local_database.h"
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
    using Search = std::function<QCoro::Task<PaletteEntityResults>(QString query)>;
    // The sync refresh counter's value now.
    using SyncRefreshValue = std::function<quint64()>;

    PaletteSearchSession(Search search, SyncRefreshValue syncRefresh, QObject *parent = nullptr);
    ~PaletteSearchSession() override;

    // Follows the database's committed changes and the sync refresh counter of `container`.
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

    Search m_search;
    SyncRefreshValue m_syncRefresh;
    QString m_query;
    quint64 m_epoch = 0;
    std::map<CacheKey, PaletteEntityState> m_cache;
    // What an earlier epoch showed for the current text, kept while its new search runs.
    std::optional<std::pair<QString, PaletteEntityResults>> m_stale;
    int m_searchesStarted = 0;
    state::Subscription m_watch;
};

}  // namespace navira
