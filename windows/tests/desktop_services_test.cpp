/*
 * Runs the platform helpers against the real system: the instance lock, the Run key entry,
 * readable type names and the flush of a file. For the lock the program plays both sides:
 * lockInAnotherProcess starts the same executable with "--probe lock PATH", RunProbe tries the
 * lock there, and the outcome comes back as the exit code. Files live in scratch folders, while
 * the Run key tests use the current user's registry under the value name NaviraTest.
 */
#include "core/platform/file_sync.h"
#include "core/platform/instance_lock.h"
#include "core/platform/type_name.h"
#include "core/platform/windows/run_key.h"
#include "tests/support/windows_test_main.h"
#include "tests/support/windows_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <stdexcept>

namespace navira::wintest {

namespace {
// These are exit codes. The tests compare them as plain 0 and 2, so a change here must be made
// there as well.
constexpr int kLockAcquired = 0;
constexpr int kLockRefused = 2;
constexpr int kLockFailed = 3;
}  // namespace

// "lock PATH": whether this second process gets the instance lock.
int RunProbe(const std::wstring &name, const std::vector<std::wstring> &arguments)
{
    if (name != L"lock" || arguments.size() != 1) {
        return kUnknownProbe;
    }
    // An exception gets a code of its own, so that a broken path is not taken for a lock that
    // someone else holds.
    try {
        platform::InstanceLock lock;
        return lock.acquire(arguments[0]) ? kLockAcquired : kLockRefused;
    } catch (const std::exception &) {
        return kLockFailed;
    }
}

}  // namespace navira::wintest

namespace navira::platform {
namespace {

using wintest::ScratchFolder;

// The lock file's path as the desk builds it: "desk.lock" in the support folder.
std::wstring lockFileIn(const std::wstring &supportFolder)
{
    return supportFolder + L"\\desk.lock";
}

// The inner quotes keep a path with spaces in one argument, which RunProbe insists on. The
// expectations compare the result with a DWORD, so an empty optional fails them too.
std::optional<DWORD> lockInAnotherProcess(const std::wstring &lockFile)
{
    return wintest::RunToExit(
        wintest::ThisProgramPath(),
        L"\"" + wintest::ThisProgramPath() + L"\" --probe lock \"" + lockFile + L"\"",
        60000);
}

TEST(InstanceLock, OneProcessHoldsTheLock)
{
    ScratchFolder folder;
    // Neither "new" nor "support" exists yet, so acquire has to create more than one level of
    // folders.
    const std::wstring lockFile = lockFileIn(folder.Path() + L"\\new\\support");
    {
        InstanceLock lock;
        ASSERT_TRUE(lock.acquire(lockFile));
        EXPECT_TRUE(lock.acquire(lockFile)) << "a repeated call keeps the lock";
        EXPECT_TRUE(wintest::FileExists(lockFile));
        // Must run inside the block, while the lock is held. Expecting exactly 2 also rules out 3,
        // the code for an error.
        EXPECT_EQ(lockInAnotherProcess(lockFile), DWORD(2));
    }
    // Released with its holder: the next instance starts normally.
    EXPECT_EQ(lockInAnotherProcess(lockFile), DWORD(0));
}

TEST(InstanceLock, TakesAPathWrittenWithForwardSlashes)
{
    // The desk's own code writes paths as Qt does, with forward slashes.
    ScratchFolder folder;
    std::wstring supportFolder = folder.Path() + L"/Navira/support";
    // The scratch folder's own backslashes are replaced as well, so acquire gets a path without a
    // single one.
    std::replace(supportFolder.begin(), supportFolder.end(), L'\\', L'/');
    InstanceLock lock;
    ASSERT_TRUE(lock.acquire(supportFolder + L"/desk.lock"));
    EXPECT_TRUE(lock.isHeld());
    EXPECT_TRUE(wintest::FileExists(folder.Path() + L"\\Navira\\support\\desk.lock"));

    // A second object in the same process is refused too, although the path is spelt differently:
    // the lock belongs to the object and to the file, not to the process or the spelling.
    InstanceLock second;
    EXPECT_FALSE(second.acquire(folder.Path() + L"\\Navira\\support\\desk.lock"));
    EXPECT_FALSE(second.isHeld());
}

TEST(InstanceLock, KeepsALeftOverLockFileAsItIs)
{
    ScratchFolder folder;
    const std::wstring lockFile = lockFileIn(folder.Path());
    wintest::WriteFileBytes(lockFile, "left by an earlier run");
    InstanceLock lock;
    ASSERT_TRUE(lock.acquire(lockFile));
    // Taking the lock must neither truncate nor rewrite a file that is already there.
    EXPECT_EQ(wintest::ReadFileBytes(lockFile), "left by an earlier run");
}

TEST(InstanceLock, AFolderThatCannotBeMadeIsAnError)
{
    ScratchFolder folder;
    // A file where the folder should be.
    wintest::WriteFileBytes(folder.File(L"blocked"), "x");
    InstanceLock lock;
    // This must throw rather than return false, because false means that another holder has the
    // lock.
    EXPECT_THROW(lock.acquire(lockFileIn(folder.File(L"blocked") + L"\\support")),
                 std::system_error);
}

TEST(RunKeyEntry, RegistersAndRemovesTheRunValue)
{
    const RunKeyEntry launch(
        L"NaviraTest", L"C:\\Program Files\\Navira\\Navira.exe", L"ir.navira.desk");
    EXPECT_FALSE(launch.isPackaged());
    EXPECT_EQ(launch.command(), L"\"C:\\Program Files\\Navira\\Navira.exe\"");
    // Clears a value that an interrupted earlier run may have left, so that the checks start from
    // a known state.
    launch.disable();
    EXPECT_FALSE(launch.isEnabled());
    launch.enable();
    EXPECT_TRUE(launch.isEnabled());
    wchar_t value[MAX_PATH] = {};
    // RegGetValueW counts the buffer in bytes, not in characters.
    DWORD size = sizeof(value);
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER,
                           RunKeyEntry::kRunKey,
                           L"NaviraTest",
                           RRF_RT_REG_SZ,
                           nullptr,
                           value,
                           &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, L"\"C:\\Program Files\\Navira\\Navira.exe\"");
    launch.disable();
    EXPECT_FALSE(launch.isEnabled());
    // Disabling an entry that is already gone must pass without an exception.
    launch.disable();
}

TEST(RunKeyEntry, LeavesAPackagedInstallationToItsPackage)
{
    const RunKeyEntry packaged(
        L"NaviraTest",
        L"C:\\Program Files\\WindowsApps\\ir.navira.desk_2.0.0.8_x64\\Navira.exe",
        L"ir.navira.desk");
    EXPECT_TRUE(packaged.isPackaged());
    EXPECT_THROW(packaged.enable(), std::logic_error);
    EXPECT_FALSE(packaged.isEnabled());
    // Lying under WindowsApps is not enough: the package folder has to match the identifier given
    // as the third argument.
    const RunKeyEntry otherPackage(
        L"NaviraTest", L"C:\\Program Files\\WindowsApps\\other_1.0\\Navira.exe", L"ir.navira.desk");
    EXPECT_FALSE(otherPackage.isPackaged());
}

TEST(RunKeyEntry, KnowsTheRunningExecutable)
{
    EXPECT_EQ(runningExecutablePath(), wintest::ThisProgramPath());
}

struct LocalError : std::runtime_error
{
    LocalError() : std::runtime_error("local") {}
};

TEST(ReadableTypeName, NamesTheTypeAsTheSourceDoes)
{
    EXPECT_EQ(readableTypeName(typeid(std::runtime_error)), "std::runtime_error");
    const std::string local = readableTypeName(typeid(LocalError));
    // How a compiler writes the unnamed namespace in front varies, so only the part after the last
    // "::" is compared.
    EXPECT_EQ(local.substr(local.rfind("::") + 2), "LocalError") << local;
}

TEST(SyncFileToDisk, FlushesAnOpenFile)
{
    ScratchFolder folder;
    const std::wstring path = folder.File(L"facts.json");
    const int descriptor = _wopen(path.c_str(), _O_CREAT | _O_WRONLY | _O_BINARY, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(_write(descriptor, "{}", 2), 2);
    // The flush needs an open descriptor, so it comes before _close.
    EXPECT_TRUE(syncFileToDisk(descriptor));
    _close(descriptor);
    EXPECT_EQ(wintest::ReadFileBytes(path), "{}");
}

}  // namespace
}  // namespace navira::platform
