#pragma once

#include "core/db/local_database.h"
#include "foundation/platform/secure_storage.h"
#include "foundation/time/clock.h"
#include "support/database/temp_folder.h"
#include "support/database/test_mirror.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>

#include <memory>
#include <vector>

namespace navira::db {

// A workstation in a temporary application support folder, with an in-memory secure storage and
// a manual clock. Each database object made here must be closed before the fixture goes.
class LocalDatabaseFixture : public ::testing::Test
{
public:
    LocalDatabaseEnvironment environment()
    {
        LocalDatabaseEnvironment env;
        env.secureStorage
            = std::shared_ptr<platform::SecureStorage>(std::shared_ptr<void>(), &secureStorage);
        env.supportFolder = [path = folder.path()] {
            return path;
        };
        env.clock = std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock);
        return env;
    }
    std::unique_ptr<LocalDatabase> makeDatabase() { return makeDatabase(environment()); }
    std::unique_ptr<LocalDatabase> makeDatabase(LocalDatabaseEnvironment env)
    {
        auto database = std::make_unique<LocalDatabase>(std::move(env));
        m_made.emplace_back(database.get());
        return database;
    }
    // A wait that gives up lets the worker of each database made here whose opening has begun
    // finish its queued jobs before the test unwinds: a job may still read the test's frames.
    // One never opened is left so (a drain would open it).
    template<typename T>
    T await(QCoro::Task<T> task)
    {
        try {
            return navira::testing::waitForTask(std::move(task));
        } catch (const navira::testing::TaskTimeLimitExceeded &) {
            for (const QPointer<LocalDatabase> &made : m_made)
                if (made && made->databasePath())
                    navira::testing::drainDatabaseWorker(*made);
            throw;
        }
    }
    QString databasePath() const
    {
        return folder.filePath(QString::fromLatin1(LocalDatabase::kDatabaseFileName));
    }
    bool exists(const char *name) const
    {
        return QFile::exists(folder.filePath(QString::fromLatin1(name)));
    }
    QStringList filesInFolder() const
    {
        return QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage storage{channels};
    platform::SecureStorage secureStorage{channels};
    navira::testing::TempFolder folder;
    ManualClock clock{Instant::fromUnixSeconds(1'780'000'000)};

private:
    std::vector<QPointer<LocalDatabase>> m_made;
};

}  // namespace navira::db
