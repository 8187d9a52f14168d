/*
 * Tells callers when to query again, on two kinds of event: a committed change that a filter
 * accepts, and a raise of the sync refresh counter. The other three watch functions all lead to
 * the container form of watchChanges(), which joins both listeners in one subscription. Table sets
 * become filters on the way, and the Ref forms give the subscription to the ref to own.
 */
#include "core/state/table_watch.h"

#include "core/state/sync_refresh_counter.h"

#include <QObject>

#include <memory>
#include <utility>

namespace navira {

namespace {

// The two listeners of one watch, held together so that they end together.
struct TableWatchLinks
{
    state::Subscription commits;
    state::Subscription syncRuns;
};

}  // namespace

void raiseSyncRefresh(state::ProviderContainer &container)
{
    auto &counter = container.notifier(syncRefreshCounterProvider);
    // Counting up gives listeners a value that differs from the last one, for example 5 after 4.
    counter.setState(counter.state() + 1);
}

state::Subscription watchChanges(state::ProviderContainer &container,
                                 const db::LocalDatabase &database,
                                 db::DeskChangeFilter filter,
                                 std::function<void()> onChange)
{
    auto links = std::make_shared<TableWatchLinks>();
    // This listener copies `onChange` and the next one moves it; in the other order this one would
    // be left with a moved-from function. The connection has no receiver object, so the
    // subscription is what ends it while the database lives.
    links->commits = state::Subscription(
        QObject::connect(&database,
                         &db::LocalDatabase::changesCommitted,
                         [filter = std::move(filter), onChange](const db::DeskChangeSet &change) {
                             if (filter(change))
                                 onChange();
                         }));
    // The filter is not asked here: a raise carries only a number and no change set to test, so
    // each one calls `onChange`.
    links->syncRuns = container.listen(syncRefreshCounterProvider,
                                       [onChange = std::move(onChange)](quint64) { onChange(); });
    // The pointer's type is erased, but a shared_ptr keeps its original deleter, so releasing it
    // still destroys both subscriptions.
    return state::Subscription(std::shared_ptr<void>(std::move(links)));
}

void watchChanges(state::Ref &ref,
                  const db::LocalDatabase &database,
                  db::DeskChangeFilter filter,
                  std::function<void()> onChange)
{
    // The container argument selects the overload that returns a subscription, so this does not
    // call itself.
    ref.own(watchChanges(ref.container(), database, std::move(filter), std::move(onChange)));
}

state::Subscription watchTables(state::ProviderContainer &container,
                                const db::LocalDatabase &database,
                                QSet<QString> tables,
                                std::function<void()> onChange)
{
    return watchChanges(
        container, database, db::anyOfTables(std::move(tables)), std::move(onChange));
}

void watchTables(state::Ref &ref,
                 const db::LocalDatabase &database,
                 QSet<QString> tables,
                 std::function<void()> onChange)
{
    ref.own(watchTables(ref.container(), database, std::move(tables), std::move(onChange)));
}

}  // namespace navira
