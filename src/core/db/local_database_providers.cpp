#include "core/db/local_database_providers.h"

#include "core/config/secret_store.h"
#include "core/time/clinic_time_providers.h"
#include "foundation/errors/foundation_error.h"

#include <QCoroTask>
#include <QStandardPaths>

#include <stdexcept>

namespace navira::db {

namespace {

// Keeps the object alive until its connection is closed; the container has let go of it.
QCoro::Task<> closeReleasedDatabase(std::shared_ptr<LocalDatabase> database)
{
    try {
        co_await database->close();
    } catch (const FoundationError &) {
        // Closing never fails in a way anyone could act on while the application ends.
    }
}

std::optional<QString> supportFolderOrNothing(const LocalDatabaseEnvironment &environment)
{
    try {
        return environment.supportFolder();
    } catch (...) {
        return std::nullopt;
    }
}

QString applicationSupportFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        throw std::runtime_error("the application support folder cannot be resolved");
    return folder;
}

}  // namespace

const state::Provider<LocalDatabaseEnvironment> localDatabaseEnvironmentProvider{
    "localDatabaseEnvironmentProvider", [](state::Ref &ref) {
        LocalDatabaseEnvironment environment;
        environment.secureStorage = createSecretStore(ref);
        environment.supportFolder = applicationSupportFolder;
        environment.clock = ref.read(clockProvider);
        return environment;
    }};

const state::Provider<std::shared_ptr<LocalDatabase>> localDatabaseProvider{
    "localDatabaseProvider", [](state::Ref &ref) {
        // Read, not watched: one database object per process. Rebuilding it on a change of the
        // environment would run a second opening (and key store) beside the closing first one.
        auto database = std::make_shared<LocalDatabase>(ref.read(localDatabaseEnvironmentProvider));
        ref.onDispose([database] { closeReleasedDatabase(database); });
        return database;
    }};

const state::Provider<std::shared_ptr<ReferenceCacheRepository>> referenceCacheRepositoryProvider{
    "referenceCacheRepositoryProvider", [](state::Ref &ref) {
        // Watched: a new database object brings a new repository over it.
        return std::make_shared<ReferenceCacheRepository>(*ref.watch(localDatabaseProvider));
    }};

const state::Provider<std::optional<LocalMirrorRebuild>> localMirrorRebuildProvider{
    "localMirrorRebuildProvider", [](state::Ref &ref) -> std::optional<LocalMirrorRebuild> {
        const auto folder = supportFolderOrNothing(ref.watch(localDatabaseEnvironmentProvider));
        if (!folder)
            return std::nullopt;
        return LocalMirrorRebuild::read(*folder);
    }};

void acknowledgeLocalMirrorRebuild(state::ProviderContainer &container)
{
    if (const auto folder
        = supportFolderOrNothing(container.read(localDatabaseEnvironmentProvider))) {
        LocalMirrorRebuild::acknowledge(*folder);
    }
    container.invalidate(localMirrorRebuildProvider);
}

}  // namespace navira::db
