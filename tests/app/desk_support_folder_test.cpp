// The support folder holds the clinic's patients in the mirror, the mirror's sealed key, the sync
// facts and the settings: the folder and every file in it are the person's own, whatever umask
// the desk was started under and whatever an older desk left there.
#include "composed_desk_fixture.h"
#include "core/db/local_database.h"
#include "core/db/local_db_key_store.h"
#include "core/desktop/single_instance_guard.h"
#include "core/settings/application/desk_settings_providers.h"
#include "core/settings/data/desk_settings_store.h"
#include "core/sync_engine/sync_facts_store.h"
#include "support/task_outcome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace navira::app {
namespace {

class DeskSupportFolderTest : public ComposedDeskTest
{
protected:
    // Each case runs in a process of its own: the umask goes with it.
    DeskSupportFolderTest() : m_umask(::umask(0)) {}
    ~DeskSupportFolderTest() override { ::umask(m_umask); }

    static mode_t modeOf(const QString &path)
    {
        struct stat status = {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            return 0;
        return status.st_mode & 07777;
    }

    static void writeWithMode(const QString &path, mode_t mode)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left by an older desk");
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }

    // Every folder and file under `folder` (links left out) that the group or others may use.
    static std::vector<std::string> openToOthers(const QString &folder)
    {
        std::vector<std::string> open;
        if (modeOf(folder) & 077)
            open.push_back(". mode " + QString::number(modeOf(folder), 8).toStdString());
        QDirIterator entries(folder,
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QFileInfo entry = entries.nextFileInfo();
            if (!entry.isSymLink() && (modeOf(entry.filePath()) & 077))
                open.push_back(QDir(folder).relativeFilePath(entry.filePath()).toStdString()
                               + " mode "
                               + QString::number(modeOf(entry.filePath()), 8).toStdString());
        }
        return open;
    }

    const mode_t m_umask;
};

TEST_F(DeskSupportFolderTest, TheFolderAndEveryFileTheDeskWritesAreTheOwnersAlone)
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QDir folder(support);
    // What a desk run under a wide umask left: the folder, a folder in it and their files open
    // to all, and a link to a file outside that is no part of the desk's.
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("older"))));
    writeWithMode(folder.filePath(QStringLiteral("older/left.json")), 0666);
    writeWithMode(folder.filePath(QStringLiteral("left.json")), 0644);
    ASSERT_EQ(
        ::chmod(QFile::encodeName(folder.filePath(QStringLiteral("older"))).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(support).constData(), 0755), 0);
    const QString outside = QDir(m_home.path()).filePath(QStringLiteral("outside.txt"));
    writeWithMode(outside, 0644);
    ASSERT_TRUE(QFile::link(outside, folder.filePath(QStringLiteral("outside-link"))));

    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    // The settings as the desk writes them.
    const auto settings = container().read(deskSettingsStoreProvider);
    DeskSettings changed = navira::testing::waitForTask(settings->read());
    changed.lockTimeoutMinutes = 12;
    navira::testing::waitForTask(settings->write(changed));
    const QString facts = folder.filePath(QString::fromLatin1(SyncFactsStore::kFileName));
    ASSERT_TRUE(reaches([&] { return QFile::exists(facts); }));

    const QString mirror
        = folder.filePath(QString::fromLatin1(db::LocalDatabase::kDatabaseFileName));
    for (const QString &written :
         {mirror,
          mirror + QStringLiteral("-wal"),
          folder.filePath(QString::fromLatin1(db::LocalDbKeyStore::kEnvelopeFileName)),
          folder.filePath(QString::fromLatin1(DeskSettingsStore::kFileName)),
          facts,
          folder.filePath(QString::fromLatin1(SingleInstanceGuard::kLockFileName))})
        EXPECT_TRUE(QFile::exists(written)) << written.toStdString();
    EXPECT_EQ(modeOf(support), mode_t(0700));
    EXPECT_EQ(openToOthers(support), std::vector<std::string>{});
    // The owner keeps what they had; a link is not followed out of the folder.
    EXPECT_EQ(modeOf(folder.filePath(QStringLiteral("left.json"))), mode_t(0600));
    EXPECT_EQ(modeOf(outside), mode_t(0644));
}

}  // namespace
}  // namespace navira::app
