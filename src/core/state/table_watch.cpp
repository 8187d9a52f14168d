#include "core/state/table_watch.h"

#include "core/state/sync_refresh_counter.h"

#include <QObject>

#include <memory>
#include <utility>

namespace navira {

namespace {

struct TableWatchLinks
{
    state::Subscription commits;
    state::Subscription syncRuns;
};

}  // namespace

void raiseSyncRefresh(state::ProviderContainer &container)
{
    auto &counter = container.notifier(syncRefreshCounterProvider);
    counter.setState(counter.state() + 1);
}

state::Subscription watchTables(state::ProviderContainer &container,
                                const db::LocalDatabase &database,
                                QSet<QString> tables,
                                std::function<void()> onChange)
{
    auto links = std::make_shared<TableWatchLinks>();
    links->commits = state::Subscription(
        QObject::connect(&database,
                         &db::LocalDatabase::tablesChanged,
                         [tables = std::move(tables), onChange](const QSet<QString> &written) {
                             if (written.intersects(tables))
                                 onChange();
                         }));
    links->syncRuns = container.listen(syncRefreshCounterProvider,
                                       [onChange = std::move(onChange)](quint64) { onChange(); });
    return state::Subscription(std::shared_ptr<void>(std::move(links)));
}

void watchTables(state::Ref &ref,
                 const db::LocalDatabase &database,
                 QSet<QString> tables,
                 std::function<void()> onChange)
{
    ref.own(watchTables(ref.container(), database, std::move(tables), std::move(onChange)));
}

}  // namespace navira
