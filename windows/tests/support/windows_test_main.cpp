// The main of every Windows test program. Started with "--probe NAME ARG..." it runs one probe
// of the program instead of the tests: a test starts its own program again as a second process
// when what it checks is seen only across processes (locks, per-process DPI).
#include "tests/support/windows_test_main.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shellapi.h>

int main(int argc, char **argv)
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments && count >= 3 && std::wstring(arguments[1]) == L"--probe") {
        const std::vector<std::wstring> probeArguments(arguments + 3, arguments + count);
        const std::wstring name = arguments[2];
        LocalFree(arguments);
        return navira::wintest::RunProbe(name, probeArguments);
    }
    LocalFree(arguments);
    // As in the host: the plug-ins expect a single-threaded COM apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    CoUninitialize();
    return status;
}
