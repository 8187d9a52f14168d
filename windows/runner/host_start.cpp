#include "runner/host_start.h"

#include "common/text_conversion.h"
#include "engine/navira_engine.h"
#include "runner/app_host_window.h"

#include <windows.h>

#include <io.h>
#include <objbase.h>
#include <cstdio>
#include <iostream>

namespace navira::host {

namespace {

// A window already running for this user: brought back, and this process ends.
bool restoreRunningWindow()
{
    HWND running = FindWindowW(Win32Window::kWindowClassName, kMainWindowTitle);
    if (!running) {
        return false;
    }
    ShowWindow(running, SW_RESTORE);
    SetForegroundWindow(running);
    return true;
}

}  // namespace

void OpenDebugConsole()
{
    if (!AllocConsole()) {
        return;
    }
    FILE *reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0) {
        _dup2(_fileno(stdout), 1);
    }
    if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
    navira_resync_output_streams();
}

int RunHost()
{
    if (restoreRunningWindow()) {
        return kExitRunningWindowFound;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        OpenDebugConsole();
    }
    // Its result changes nothing: the plug-ins that need COM report their own failures.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = BuildEngineProject(L"data");
    project.entrypointArguments = ReadCommandLineArguments();
    AppHostWindow window(project);

    // Physical pixels for a per-monitor DPI-aware process; the window scales them once more.
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const Win32Window::Point origin{workArea.left, workArea.top};
    const Win32Window::Size size{workArea.right - workArea.left, workArea.bottom - workArea.top};
    if (!window.OpenMainWindow(kMainWindowTitle, origin, size)) {
        return kExitWindowNotCreated;
    }
    window.SetQuitWhenDestroyed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    return kExitLoopEnded;
}

}  // namespace navira::host
