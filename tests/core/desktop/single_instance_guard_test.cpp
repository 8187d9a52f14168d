/*
 * Checks the single-instance lock between two real processes, the test's own guard and a helper
 * program. LockHolder starts the helper on a lock file, reads its one-line answer and ends it by
 * closing its input. The fixture derives the lock path from a fresh folder per test, so both sides
 * compete for the same file. A test has to read the helper's answer before it tries the lock
 * itself, because that line shows the helper has made its attempt.
 */
#include "core/desktop/single_instance_guard.h"
#include "support/database/temp_folder.h"
#include "support/hang_limit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>

namespace navira {
namespace {

// The holder is a separate program: a lock held inside this process would not show whether
// another process is kept out.
class LockHolder
{
public:
    explicit LockHolder(const QString &lockFile)
    {
        m_process.start(QStringLiteral(NAVIRA_DESK_LOCK_HOLDER), {lockFile});
    }
    ~LockHolder() { release(); }

    // "held", "refused" or "failed".
    QByteArray answer()
    {
        // Waits only when no full line is buffered yet. If nothing arrives within the limit,
        // readLine gives an empty array and the caller's comparison fails instead of hanging.
        if (!m_process.canReadLine())
            m_process.waitForReadyRead(navira::testing::kHangLimitMs);
        return m_process.readLine().trimmed();
    }
    void release()
    {
        // Tests release by hand and the destructor releases again, so a second call has to do
        // nothing.
        if (m_process.state() == QProcess::NotRunning)
            return;
        // The closed input is the helper's signal to end. The wait matters as much: until the
        // process is gone, its lock may still be held and exitCode means nothing.
        m_process.closeWriteChannel();
        m_process.waitForFinished(navira::testing::kHangLimitMs);
    }
    int exitCode() const { return m_process.exitCode(); }

private:
    QProcess m_process;
};

class SingleInstanceGuardTest : public ::testing::Test
{
protected:
    // Neither "support" nor "support/user" exists in a new temporary folder, so acquire has to
    // make both.
    QString lockFile() const { return singleInstanceLockPath(m_folder.filePath("support/user")); }

    testing::TempFolder m_folder;
};

TEST_F(SingleInstanceGuardTest, AFirstStartCreatesTheFolderAndAnEmptyLockFile)
{
    SingleInstanceGuard guard;
    EXPECT_TRUE(guard.acquire(lockFile()));
    EXPECT_TRUE(QFileInfo(lockFile()).isFile());
    EXPECT_EQ(QFileInfo(lockFile()).size(), 0);
    EXPECT_TRUE(lockFile().endsWith(QLatin1String("/support/user/desk.lock")));
}

TEST_F(SingleInstanceGuardTest, AnotherProcessIsKeptOutUntilTheHolderEnds)
{
    // Held by pointer so that reset can end the guard in the middle of the test.
    auto guard = std::make_unique<SingleInstanceGuard>();
    ASSERT_TRUE(guard->acquire(lockFile()));
    {
        LockHolder second(lockFile());
        EXPECT_EQ(second.answer(), "refused");
        second.release();
        EXPECT_EQ(second.exitCode(), 0);
    }
    EXPECT_TRUE(guard->acquire(lockFile())) << "a repeated call in the holder still answers true";

    guard.reset();  // as when the first process ends
    LockHolder next(lockFile());
    EXPECT_EQ(next.answer(), "held");
}

TEST_F(SingleInstanceGuardTest, ALockHeldElsewhereRefusesThisProcessUntilReleased)
{
    LockHolder first(lockFile());
    ASSERT_EQ(first.answer(), "held");
    SingleInstanceGuard guard;
    EXPECT_FALSE(guard.acquire(lockFile()));
    EXPECT_FALSE(guard.isHeld());

    first.release();
    EXPECT_TRUE(guard.acquire(lockFile()));
}

// The lock file deleted while its holder runs, in either process: the other one is still kept
// out, as long as the holder runs.
TEST_F(SingleInstanceGuardTest, ADeletedLockFileStillKeepsASecondDeskOut)
{
    {
        SingleInstanceGuard guard;
        ASSERT_TRUE(guard.acquire(lockFile()));
        // On POSIX systems this drops only the name of an open file. A newcomer could then create
        // a new file at the same path and lock that one, which is why the refusal below needs a
        // test of its own.
        ASSERT_TRUE(QFile::remove(lockFile()));
        LockHolder second(lockFile());
        EXPECT_EQ(second.answer(), "refused");
    }
    {
        LockHolder first(lockFile());
        ASSERT_EQ(first.answer(), "held");
        ASSERT_TRUE(QFile::remove(lockFile()));
        SingleInstanceGuard guard;
        EXPECT_FALSE(guard.acquire(lockFile()));
        first.release();
        EXPECT_TRUE(guard.acquire(lockFile())) << "once the holder ends, the desk starts";
    }
}

TEST_F(SingleInstanceGuardTest, ALeftOverLockFileIsLockedAgainNotTruncated)
{
    QDir().mkpath(QFileInfo(lockFile()).absolutePath());
    QFile leftOver(lockFile());
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.write("x");
    leftOver.close();

    SingleInstanceGuard guard;
    EXPECT_TRUE(guard.acquire(lockFile()));
    // The one byte written above is still there, whereas a lock file made by acquire has size 0.
    EXPECT_EQ(QFileInfo(lockFile()).size(), 1);
}

TEST_F(SingleInstanceGuardTest, AFolderThatCannotBeMadeThrows)
{
    // The lock path leads through "support", which is now a plain file, so "support/user" cannot
    // be made.
    QFile blocker(m_folder.filePath("support"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    SingleInstanceGuard guard;
    EXPECT_THROW(guard.acquire(lockFile()), std::system_error);
}

}  // namespace
}  // namespace navira
