#pragma once

#include "core/sync/outbox_repository.h"
#include "foundation/state/provider_container.h"

#include <memory>

namespace navira {

// The container's outbox over the process's database and the workstation clock; sync and the
// outbox review share it.
extern const state::Provider<std::shared_ptr<OutboxRepository>> outboxRepositoryProvider;

}  // namespace navira
