#pragma once

#include "core/session/active_desk_actor.h"
#include "core/session/desk_actor_repository.h"
#include "core/session/session_record_store.h"
#include "foundation/state/provider_container.h"

#include <memory>

namespace navira {

// The session store over a secret store of its own.
extern const state::Provider<std::shared_ptr<AuthSessionStore>> authSessionStoreProvider;

// A desk actor repository over the container's database; made again with a new database.
extern const state::Provider<std::shared_ptr<DeskActorRepository>> deskActorRepositoryProvider;

// The person acting at the desk, followed through every change and the grants' expiry.
extern const state::NotifierProvider<ActiveDeskActorNotifier> activeDeskActorProvider;

}  // namespace navira
