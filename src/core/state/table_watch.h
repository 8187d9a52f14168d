#pragma once

#include "core/db/desk_change_set.h"
#include "core/db/local_database.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/subscription.h"

#include <QSet>
#include <QString>

#include <functional>

namespace navira {

// Calls `onChange` after every committed write that touched one of `tables` and after every raise
// of the sync refresh counter, until the returned subscription ends. One write that touches
// several of the tables calls once. For a screen: keep the subscription as a member. Name the
// tables from their declarations: db::tableNames<db::PatientsTable>().
[[nodiscard]] state::Subscription watchTables(state::ProviderContainer &container,
                                              const db::LocalDatabase &database,
                                              QSet<QString> tables,
                                              std::function<void()> onChange);

// The same for a provider's instance, for as long as the instance lives. Typically:
//
//   auto notifier = std::make_unique<state::AsyncNotifier<DayView>>([repo, date] {...});
//   watchTables(ref, *ref.watch(db::localDatabaseProvider), db::tableNames<db::PatientsTable>(),
//               [n = notifier.get()] { n->refresh(); });
void watchTables(state::Ref &ref,
                 const db::LocalDatabase &database,
                 QSet<QString> tables,
                 std::function<void()> onChange);

// Keyed: calls `onChange` after every committed write that `filter` accepts (for example
// db::appointmentsOnDay(day, zone): only writes that touched an appointment of that clinic day,
// before or after the write) and after every raise of the sync refresh counter. A write whose
// keys are not known passes every keyed filter of its tables, so a keyed view never misses one.
[[nodiscard]] state::Subscription watchChanges(state::ProviderContainer &container,
                                               const db::LocalDatabase &database,
                                               db::DeskChangeFilter filter,
                                               std::function<void()> onChange);
void watchChanges(state::Ref &ref,
                  const db::LocalDatabase &database,
                  db::DeskChangeFilter filter,
                  std::function<void()> onChange);

}  // namespace navira
