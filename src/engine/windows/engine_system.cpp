// The Windows calls of the engine's C interface that need no Qt: the DPI of a monitor and the
// standard streams after the host opened a console. The engine library and the stub engine of
// the Windows tests both export this file, so the tests run the code the engine ships.
#include "engine/navira_engine.h"

#include <windows.h>

#include <shellscalingapi.h>

#include <cstdio>
#include <iostream>

extern "C" {

unsigned int navira_get_dpi_for_monitor(void *monitor)
{
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (monitor
        && SUCCEEDED(
            GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &dpiX, &dpiY))
        && dpiX > 0) {
        return dpiX;
    }
    return USER_DEFAULT_SCREEN_DPI;
}

void navira_resync_output_streams(void)
{
    // This library has its own runtime, whose standard streams were set up before the host
    // had a console and still lead nowhere: point them at the console the host opened.
    if (!GetConsoleWindow()) {
        return;
    }
    FILE *stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0) {
        return;
    }
    freopen_s(&stream, "CONOUT$", "w", stderr);
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
}

}  // extern "C"
