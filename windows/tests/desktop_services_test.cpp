#include "desktop/launch_at_login.h"
#include "desktop/single_instance_guard.h"
#include "tests/support/windows_test_main.h"
#include "tests/support/windows_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace navira::wintest {

namespace {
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
    try {
        desktop::SingleInstanceGuard guard;
        return guard.Acquire(arguments[0]) ? kLockAcquired : kLockRefused;
    } catch (const std::exception &) {
        return kLockFailed;
    }
}

}  // namespace navira::wintest

namespace navira::desktop {
namespace {

using wintest::ScratchFolder;

std::optional<DWORD> lockInAnotherProcess(const std::wstring &lockFile)
{
    return wintest::RunToExit(
        wintest::ThisProgramPath(),
        L"\"" + wintest::ThisProgramPath() + L"\" --probe lock \"" + lockFile + L"\"",
        60000);
}

TEST(SingleInstanceGuard, OneProcessHoldsTheLock)
{
    ScratchFolder folder;
    const std::wstring lockFile = LockFilePath(folder.Path() + L"\\new\\support");
    {
        SingleInstanceGuard guard;
        ASSERT_TRUE(guard.Acquire(lockFile));
        EXPECT_TRUE(guard.Acquire(lockFile)) << "a repeated call keeps the lock";
        EXPECT_TRUE(wintest::FileExists(lockFile));
        EXPECT_EQ(lockInAnotherProcess(lockFile), DWORD(2));
    }
    // Released with its holder: the next instance starts normally.
    EXPECT_EQ(lockInAnotherProcess(lockFile), DWORD(0));
}

TEST(SingleInstanceGuard, KeepsALeftOverLockFileAsItIs)
{
    ScratchFolder folder;
    const std::wstring lockFile = LockFilePath(folder.Path());
    wintest::WriteFileBytes(lockFile, "left by an earlier run");
    SingleInstanceGuard guard;
    ASSERT_TRUE(guard.Acquire(lockFile));
    EXPECT_EQ(wintest::ReadFileBytes(lockFile), "left by an earlier run");
}

TEST(SingleInstanceGuard, AFolderThatCannotBeMadeIsAnError)
{
    ScratchFolder folder;
    // A file where the folder should be.
    wintest::WriteFileBytes(folder.File(L"blocked"), "x");
    SingleInstanceGuard guard;
    EXPECT_THROW(guard.Acquire(LockFilePath(folder.File(L"blocked") + L"\\support")),
                 std::system_error);
}

TEST(LaunchAtLogin, RegistersAndRemovesTheRunValue)
{
    const LaunchAtLogin launch(
        L"NaviraTest", L"C:\\Program Files\\Navira\\Navira.exe", L"ir.navira.desk");
    EXPECT_FALSE(launch.IsPackaged());
    EXPECT_EQ(launch.Command(), L"\"C:\\Program Files\\Navira\\Navira.exe\"");
    launch.Disable();
    EXPECT_FALSE(launch.IsEnabled());
    launch.Enable();
    EXPECT_TRUE(launch.IsEnabled());
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof(value);
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER,
                           LaunchAtLogin::kRunKey,
                           L"NaviraTest",
                           RRF_RT_REG_SZ,
                           nullptr,
                           value,
                           &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, L"\"C:\\Program Files\\Navira\\Navira.exe\"");
    launch.Disable();
    EXPECT_FALSE(launch.IsEnabled());
    launch.Disable();
}

TEST(LaunchAtLogin, LeavesAPackagedInstallationToItsPackage)
{
    const LaunchAtLogin packaged(
        L"NaviraTest",
        L"C:\\Program Files\\WindowsApps\\ir.navira.desk_2.0.0.8_x64\\Navira.exe",
        L"ir.navira.desk");
    EXPECT_TRUE(packaged.IsPackaged());
    EXPECT_THROW(packaged.Enable(), std::logic_error);
    EXPECT_FALSE(packaged.IsEnabled());
    const LaunchAtLogin otherPackage(
        L"NaviraTest", L"C:\\Program Files\\WindowsApps\\other_1.0\\Navira.exe", L"ir.navira.desk");
    EXPECT_FALSE(otherPackage.IsPackaged());
}

TEST(LaunchAtLogin, KnowsTheRunningExecutable)
{
    EXPECT_EQ(RunningExecutablePath(), wintest::ThisProgramPath());
}

}  // namespace
}  // namespace navira::desktop
