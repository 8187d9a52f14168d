#pragma once

// The mirror as the application opens it, in a test's temporary folder: its key sealed in the
// secure storage of the platform plug-ins' fakes on `channels`, and the test's clock. Each one
// opened must be closed before the folder goes; a second one over the same folder stands for a
// restart.

#include "core/db/local_database.h"
#include "foundation/platform/platform_channels.h"
#include "foundation/platform/secure_storage.h"
#include "foundation/time/clock.h"

#include <QString>

#include <memory>
#include <utility>

namespace navira::testing {

// `migration` replaces the schema migration when given.
inline std::shared_ptr<db::LocalDatabase> openTestMirror(platform::PlatformChannels &channels,
                                                         const QString &folder,
                                                         std::shared_ptr<const Clock> clock,
                                                         db::MigrationHook migration = {})
{
    db::LocalDatabaseEnvironment env;
    env.secureStorage = std::make_shared<platform::SecureStorage>(channels);
    env.supportFolder = [folder] {
        return folder;
    };
    env.clock = std::move(clock);
    env.migration = std::move(migration);
    return std::make_shared<db::LocalDatabase>(std::move(env));
}

}  // namespace navira::testing
