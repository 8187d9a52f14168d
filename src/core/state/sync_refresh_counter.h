#pragma once

#include "foundation/state/provider_container.h"

#include <QtGlobal>

namespace navira {

// Raised by sync after every run that reached the server and after a reconcile that changed
// records. Views watch it (through watchTables) and re-query; its value means nothing else.
using SyncRefreshCounter = state::StateController<quint64>;

inline const state::NotifierProvider<SyncRefreshCounter> syncRefreshCounterProvider{
    "syncRefreshCounterProvider", [](state::Ref &) {
        return std::make_unique<SyncRefreshCounter>(0);
    }};

// What sync calls when views must re-query.
void raiseSyncRefresh(state::ProviderContainer &container);

}  // namespace navira
