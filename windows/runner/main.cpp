// Navira.exe: the program the user starts. Everything it does is in RunHost.
#include "runner/host_start.h"

#include <windows.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    return navira::host::RunHost();
}
