#pragma once

namespace navira::host {

// The product name: the main window's title, and what the single-instance check looks for.
inline constexpr const wchar_t *kMainWindowTitle = L"\u0646\u0627\u0648\u06CC\u0631\u0627";

// Exit codes of the host.
inline constexpr int kExitRunningWindowFound = 0;
inline constexpr int kExitWindowNotCreated = 1;
inline constexpr int kExitLoopEnded = 0;

// A console for a developer who started the program under a debugger without one.
void OpenDebugConsole();

// The whole start-up: single-instance check, console, COM, engine project, main window over
// the primary monitor's work area, message loop. The process's exit code.
int RunHost();

}  // namespace navira::host
