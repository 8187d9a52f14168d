#pragma once

#include "core/db/local_database.h"
#include "core/db/local_mirror_rebuild.h"
#include "core/db/reference_cache_repository.h"
#include "foundation/state/provider_container.h"

#include <memory>
#include <optional>

namespace navira::db {

// Where the database lives and what it keys itself with: a secret store of its own from
// createSecretStore (over the application's plug-in channels), the application support folder
// and the workstation clock. Tests override it with their fakes.
extern const state::Provider<LocalDatabaseEnvironment> localDatabaseEnvironmentProvider;

// The process's one database object. Reading it opens nothing; the first job does. Disposing the
// provider (the container ending with the application) closes the database; an opening still
// running is waited for first. Watchers are made again when the object is replaced.
extern const state::Provider<std::shared_ptr<LocalDatabase>> localDatabaseProvider;

// The reference cache's statements over the process's database.
extern const state::Provider<std::shared_ptr<ReferenceCacheRepository>>
    referenceCacheRepositoryProvider;

// The record of an unacknowledged mirror rebuild, or nothing. Read once; the shell's banner
// acknowledges it with acknowledgeLocalMirrorRebuild, which also makes this read again.
extern const state::Provider<std::optional<LocalMirrorRebuild>> localMirrorRebuildProvider;

// Removes the rebuild marker (failures ignored) and invalidates localMirrorRebuildProvider.
void acknowledgeLocalMirrorRebuild(state::ProviderContainer &container);

}  // namespace navira::db
