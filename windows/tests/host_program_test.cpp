/*
 * Runs the host program as a child process against a stub engine and checks what shows from
 * outside: its window, its exit code and the lines the stub writes to a log. StartHost passes the
 * log path and behaviour flags in environment variables, and the tests then wait for the child to
 * become idle or to exit before they read the log or send messages. The scaling tests go another
 * way: they set the registry DPI, start this test program again as a probe, and compare the
 * rectangle that RunProbe leaves in a file.
 */
#include "runner/host_start.h"
#include "runner/win32_window.h"
#include "stub_engine/stub_engine_controls.h"
#include "tests/support/windows_test_main.h"
#include "tests/support/windows_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace navira::wintest {

namespace {

using DpiAwarenessSetter = BOOL(WINAPI *)(DPI_AWARENESS_CONTEXT);

// A per-monitor DPI-aware process, as the host's manifest makes it.
void becomePerMonitorAware()
{
    // Looked up at run time, so the program still loads where user32.dll has no such export. The
    // step through void * keeps compilers from warning about a cast between unrelated function
    // types.
    auto setter = reinterpret_cast<DpiAwarenessSetter>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (setter) {
        setter(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    }
}

}  // namespace

// "window FILE": opens a main window at (40, 30) sized 400 x 300 (at 96 DPI) in this process,
// whose DPI comes from the registry as it was when the process started, and writes the
// window's rectangle to FILE.
int RunProbe(const std::wstring &name, const std::vector<std::wstring> &arguments)
{
    // Past this check arguments[0] is known to exist.
    if (name != L"window" || arguments.size() != 1) {
        return kUnknownProbe;
    }
    // Has to come before the first window: a process must choose its DPI awareness before that,
    // and otherwise Windows could report scaled coordinates instead of real pixels.
    becomePerMonitorAware();
    host::Win32Window window;
    if (!window.OpenMainWindow(L"probe", {40, 30}, {400, 300})) {
        return 1;
    }
    // GetWindowRect gives edges, so width and height are differences. Edges of 50, 37, 550 and 412
    // are written as "50 37 500 375".
    RECT frame{};
    GetWindowRect(window.WindowHandle(), &frame);
    // Four 32-bit numbers of at most 11 characters, three spaces and the terminator need 48 bytes.
    char text[128];
    std::snprintf(text,
                  sizeof(text),
                  "%ld %ld %ld %ld",
                  frame.left,
                  frame.top,
                  frame.right - frame.left,
                  frame.bottom - frame.top);
    WriteFileBytes(arguments[0], text);
    return 0;
}

namespace {

// One minute, used for each wait on a child process in this file.
constexpr DWORD kWineTimeoutMs = 60000;

std::wstring hostPath()
{
    return ProgramFolder() + L"\\Navira.exe";
}

// Writes two lower-case digits per byte, high half first, so "\xD8\xA8" becomes "d8a8". No bytes
// give "-", which keeps an empty argument visible in a log line. The form has to match the stub's
// "arg " lines.
std::string hexOf(const std::string &bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // The unsigned type matters: a signed char holding 0xD8 would be negative and index before the
    // start of kDigits.
    for (const unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex.empty() ? "-" : hex;
}

// Each test has its own folder and so its own log. The log helpers read the file again at each
// call, so a check sees what has been written up to that moment.
class HostProgramTest : public testing::Test
{
protected:
    std::wstring LogPath() const { return m_folder.File(L"engine.log"); }

    // Starts Navira.exe against the stub engine with the given behaviour flags.
    std::optional<ChildProcess> StartHost(const std::wstring &arguments = L"",
                                          const std::wstring &flags = L"",
                                          const std::wstring &logPath = L"")
    {
        // Kept in a local so that the variables are in place while Start runs, which is when the
        // child takes over the environment. A separate logPath lets a second host be told apart
        // from the first.
        const ScopedEnvironment environment(
            {{L"NAVIRA_STUB_ENGINE_LOG", logPath.empty() ? LogPath() : logPath},
             {L"NAVIRA_STUB_ENGINE", flags}});
        // The program path is quoted because it may hold spaces. The arguments are appended as
        // they are, so a caller must do its own quoting.
        return ChildProcess::Start(
            hostPath(), L"\"" + hostPath() + L"\"" + (arguments.empty() ? L"" : L" " + arguments));
    }

    // The host window once the host has created it and reached its message loop.
    HWND WaitForHostWindow(const ChildProcess &host) const
    {
        // A nullptr result means either that the wait failed or that no window was found, so
        // callers assert on it first.
        if (!host.WaitUntilIdle(kWineTimeoutMs)) {
            return nullptr;
        }
        // The search goes by class and title over the top-level windows of all processes, so the
        // tests count on one host at a time owning such a window.
        return FindWindowW(host::Win32Window::kWindowClassName, host::kMainWindowTitle);
    }

    std::vector<std::string> Log() const { return ReadLines(LogPath()); }

    // Compares whole lines; use LoggedWithPrefix where the rest of the line varies.
    bool Logged(const std::string &line) const
    {
        const std::vector<std::string> lines = Log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<std::string> LoggedWithPrefix(const std::string &prefix) const
    {
        std::vector<std::string> found;
        for (const std::string &line : Log()) {
            // Searching backwards from position 0 can match only at the start of the line. With
            // the prefix "registrar ", the line "registrar connectivity" yields "connectivity".
            if (line.rfind(prefix, 0) == 0) {
                found.push_back(line.substr(prefix.size()));
            }
        }
        return found;
    }

    // A registered message name has the same number in all processes of the session, which lets
    // this test reach the stub inside the host. The message is posted, so the call does not wait
    // for the window to go. A failed assertion leaves just this function, not the calling test.
    static void DestroyThroughTheEngine(HWND window)
    {
        HWND view = FindWindowExW(window, nullptr, NAVIRA_STUB_VIEW_CLASS, nullptr);
        ASSERT_NE(view, nullptr);
        PostMessageW(view, RegisterWindowMessageW(NAVIRA_STUB_DESTROY_MESSAGE), 0, 0);
    }

    ScratchFolder m_folder;
};

TEST_F(HostProgramTest, OpensOverTheWorkAreaShowsAtTheFirstFrameAndEndsWithZero)
{
    std::optional<ChildProcess> host = StartHost();
    ASSERT_TRUE(host);
    HWND window = WaitForHostWindow(*host);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(Logged("frame"));

    RECT workArea{};
    // The work area is the screen without the taskbar, so a window that covered the whole screen
    // would fail here when a taskbar takes up room.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, workArea.left);
    EXPECT_EQ(frame.top, workArea.top);
    EXPECT_EQ(frame.right, workArea.right);
    EXPECT_EQ(frame.bottom, workArea.bottom);

    // The engine was made for the client area, from the data folder beside the program.
    RECT client{};
    GetClientRect(window, &client);
    // A second "create " line would mean that the engine was made twice. The count is asserted
    // because created[0] is read next.
    const std::vector<std::string> created = LoggedWithPrefix("create ");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0], std::to_string(client.right) + " " + std::to_string(client.bottom)
                              + " assets=data\\navira_assets icu=data\\icudtl.dat "
                                "library=data\\app.so entrypoint=- argc=0");

    // Ending goes through the engine because WM_CLOSE would merely hide the window and leave the
    // process running.
    DestroyThroughTheEngine(window);
    EXPECT_EQ(host->WaitForExit(kWineTimeoutMs), DWORD(0));
    EXPECT_TRUE(Logged("destroy_controller"));
}

TEST_F(HostProgramTest, RegistersThePluginsInTheirFixedOrder)
{
    std::optional<ChildProcess> host = StartHost();
    ASSERT_TRUE(host);
    ASSERT_NE(WaitForHostWindow(*host), nullptr);
    EXPECT_EQ(LoggedWithPrefix("registrar "),
              (std::vector<std::string>{"connectivity",
                                        "file_selector",
                                        "secure_storage",
                                        "local_authentication",
                                        "screen_retriever",
                                        "url_launcher",
                                        "window_manager"}));
    // One handler for each of the seven registrars above; their order is not compared.
    EXPECT_EQ(LoggedWithPrefix("handler ").size(), 7u);
}

// The tail is appended to the quoted program path, and expectedUtf8 lists the arguments without
// the program name. The name becomes part of the test's name, so it must be unique and use only
// letters, digits and underscores.
struct ArgumentsCase
{
    const char *name;
    std::wstring commandLineTail;
    std::vector<std::string> expectedUtf8;
};

class HostArgumentsTest : public HostProgramTest, public testing::WithParamInterface<ArgumentsCase>
{};

TEST_P(HostArgumentsTest, ReachTheEngineAsUtf8OnePerArgument)
{
    std::optional<ChildProcess> host = StartHost(GetParam().commandLineTail);
    ASSERT_TRUE(host);
    ASSERT_NE(WaitForHostWindow(*host), nullptr);
    std::vector<std::string> expected;
    for (size_t i = 0; i < GetParam().expectedUtf8.size(); ++i) {
        // The arguments "a", "" and "z" are expected as "0 61", "1 -" and "2 7a", so a lost or
        // moved argument shows up by its index.
        expected.push_back(std::to_string(i) + " " + hexOf(GetParam().expectedUtf8[i]));
    }
    EXPECT_EQ(LoggedWithPrefix("arg "), expected);
    const std::vector<std::string> created = LoggedWithPrefix("create ");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_NE(created[0].find("argc=" + std::to_string(expected.size())), std::string::npos);
}

// U+0628 turns into the bytes D8 A8. A pair of quotes is an argument of its own, and a space
// inside quotes does not split. An argument with half a surrogate pair arrives empty but keeps its
// place, so "z" stays the third.
INSTANTIATE_TEST_SUITE_P(
    CommandLines,
    HostArgumentsTest,
    testing::Values(ArgumentsCase{"none", L"", {}},
                    ArgumentsCase{"latin_and_persian", L"a \u0628", {"a", "\xD8\xA8"}},
                    ArgumentsCase{"empty_and_quoted",
                                  L"\"\" \"\u0646\u0627\u0648\u06CC\u0631\u0627 desk\"",
                                  {"", "\xD9\x86\xD8\xA7\xD9\x88\xDB\x8C\xD8\xB1\xD8\xA7 desk"}},
                    ArgumentsCase{"unpaired_surrogate", L"a x\xD800y z", {"a", "", "z"}}),
    [](const testing::TestParamInfo<ArgumentsCase> &info) { return std::string(info.param.name); });

TEST_F(HostProgramTest, CloseHidesTheWindowAndASecondStartBringsItBack)
{
    std::optional<ChildProcess> first = StartHost();
    ASSERT_TRUE(first);
    HWND window = WaitForHostWindow(*first);
    ASSERT_NE(window, nullptr);

    // SendMessageW returns once the host has handled the message, so the checks below need no
    // wait.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    const LONG_PTR closedStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    // The tool window style without the app window style keeps the window off the taskbar.
    EXPECT_TRUE(closedStyle & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(closedStyle & WS_EX_APPWINDOW);
    EXPECT_TRUE(first->IsRunning());
    EXPECT_TRUE(Logged("top_level WM_CLOSE"));

    // The second start finds the hidden window, shows it and ends before any engine starts.
    const std::wstring secondLog = m_folder.File(L"second.log");
    std::optional<ChildProcess> second = StartHost(L"", L"", secondLog);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->WaitForExit(kWineTimeoutMs), DWORD(0));
    EXPECT_FALSE(FileExists(secondLog));
    EXPECT_TRUE(IsWindowVisible(window));
    // The second start changes visibility alone; the extended style stays as the close left it.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE), closedStyle);
    EXPECT_TRUE(first->IsRunning());
}

TEST_F(HostProgramTest, AnEngineThatTakesTheCloseKeepsTheWindow)
{
    // With this flag the stub handles WM_CLOSE itself, and the host must then leave out its own
    // hiding.
    std::optional<ChildProcess> host = StartHost(L"", L"swallow_close");
    ASSERT_TRUE(host);
    HWND window = WaitForHostWindow(*host);
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(Logged("swallowed WM_CLOSE"));
}

TEST_F(HostProgramTest, SizeAndFontChangesReachTheEngine)
{
    std::optional<ChildProcess> host = StartHost();
    ASSERT_TRUE(host);
    HWND window = WaitForHostWindow(*host);
    ASSERT_NE(window, nullptr);

    // SWP_NOMOVE makes the two zeros count for nothing. 640 x 480 is the outer size, so the size
    // expected in the log is read from the client area.
    SetWindowPos(window, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{};
    GetClientRect(window, &client);
    const std::string size = std::to_string(client.right) + " " + std::to_string(client.bottom);
    EXPECT_TRUE(Logged("top_level WM_SIZE " + size));
    EXPECT_TRUE(Logged("view_size " + size)) << "the view no longer fills the client area";

    SendMessageW(window, WM_FONTCHANGE, 0, 0);
    // Sent twice to show that each font change causes a reload of its own.
    SendMessageW(window, WM_FONTCHANGE, 0, 0);
    EXPECT_TRUE(Logged("top_level WM_FONTCHANGE"));
    EXPECT_EQ(LoggedWithPrefix("reload_fonts "), (std::vector<std::string>{"1", "2"}));
}

class HostCreationFailureTest :
    public HostProgramTest,
    public testing::WithParamInterface<const wchar_t *>
{};

TEST_P(HostCreationFailureTest, EndsWithOneAndLeavesNoWindow)
{
    std::optional<ChildProcess> host = StartHost(L"", GetParam());
    ASSERT_TRUE(host);
    EXPECT_EQ(host->WaitForExit(kWineTimeoutMs), DWORD(1));
    EXPECT_EQ(FindWindowW(host::Win32Window::kWindowClassName, host::kMainWindowTitle), nullptr);
    // Plug-ins may be registered only after the engine and its view exist, so a failed creation
    // must leave no registrar line.
    EXPECT_TRUE(LoggedWithPrefix("registrar ").empty());
}

INSTANTIATE_TEST_SUITE_P(StubFlags,
                         HostCreationFailureTest,
                         testing::Values(L"fail_create", L"no_view"));

// The rectangle is the text RunProbe writes: left, top, width and height. At 144 the factor is 144
// / 96 = 1.5, which turns 40, 30, 400, 300 into 60, 45, 600, 450.
struct DpiCase
{
    DWORD logPixels;
    const char *expectedRectangle;
};

class WindowScalingTest : public testing::TestWithParam<DpiCase>
{
protected:
    // Runs after a failed check too, so the changed DPI does not reach programs started later.
    void TearDown() override { SetUserDword(L"Control Panel\\Desktop", L"LogPixels", 96); }
};

TEST_P(WindowScalingTest, ScalesOriginAndSizeByTheMonitorDpi)
{
    // Set before the probe starts, because a running process keeps the DPI it started with; this
    // is why each case needs a new process.
    SetUserDword(L"Control Panel\\Desktop", L"LogPixels", GetParam().logPixels);
    ScratchFolder folder;
    const std::wstring result = folder.File(L"window.txt");
    EXPECT_EQ(RunToExit(ThisProgramPath(),
                        L"\"" + ThisProgramPath() + L"\" --probe window \"" + result + L"\"",
                        kWineTimeoutMs),
              DWORD(0));
    EXPECT_EQ(ReadFileBytes(result), GetParam().expectedRectangle);
}

// 125 % truncates 37.5 to 37.
INSTANTIATE_TEST_SUITE_P(LogPixels,
                         WindowScalingTest,
                         testing::Values(DpiCase{96, "40 30 400 300"},
                                         DpiCase{120, "50 37 500 375"},
                                         DpiCase{144, "60 45 600 450"}));

}  // namespace
}  // namespace navira::wintest
