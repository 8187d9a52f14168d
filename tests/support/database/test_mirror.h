#pragma once

// The mirror as the application opens it, in a test's temporary folder: its key sealed in the
// secure storage of the platform plug-ins' fakes on `channels`, and the test's clock. Each one
// opened must be closed before the folder goes; a second one over the same folder stands for a
// restart.
//
// waitForTaskThenDrain waits for a task as waitForTask does, but a wait that gives up first lets
// the database worker run out of its queued jobs: a job may read what the test's frames hold
// (names captured by reference, pointers into the test's vectors), and the failure would free
// them under it as it unwinds.

#include "core/db/local_database.h"
#include "foundation/platform/platform_channels.h"
#include "foundation/platform/secure_storage.h"
#include "foundation/time/clock.h"
#include "support/task_outcome.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// How long a wait that gave up waits further for the worker's queue to run out.
inline constexpr std::chrono::milliseconds kDrainLimit = std::chrono::minutes(5);

// Returns once every job queued on the database before it has ended (the jobs run one after the
// other, so an empty one queued now ends last). A worker still busy after kDrainLimit ends the
// program: unwinding under a job that reads the caller's memory could only fail worse.
inline void drainDatabaseWorker(db::LocalDatabase &database)
{
    try {
        runToEnd(database.read([](sql::Connection &) {}), kDrainLimit);
    } catch (const TaskTimeLimitExceeded &) {
        std::fprintf(stderr,
                     "the database worker is still running a job that may read the test's "
                     "memory; stopping here instead of unwinding under it\n");
        std::abort();
    }
}

template<typename T>
T waitForTaskThenDrain(QCoro::Task<T> task,
                       db::LocalDatabase &database,
                       std::chrono::milliseconds limit = kTaskTimeLimit)
{
    try {
        return waitForTask(std::move(task), limit);
    } catch (const TaskTimeLimitExceeded &) {
        drainDatabaseWorker(database);
        throw;
    }
}

// runToEnd, with the same drain when the wait gives up.
template<typename T>
TaskOutcome<T> runToEndThenDrain(QCoro::Task<T> task,
                                 db::LocalDatabase &database,
                                 std::chrono::milliseconds limit = kTaskTimeLimit)
{
    try {
        return runToEnd(std::move(task), limit);
    } catch (const TaskTimeLimitExceeded &) {
        drainDatabaseWorker(database);
        throw;
    }
}

}  // namespace navira::testing
