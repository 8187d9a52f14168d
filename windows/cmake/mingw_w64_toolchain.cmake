# Cross build of the Windows host and its plug-ins with Debian's mingw-w64, posix thread model
# (GoogleTest needs std::mutex; winpthreads is linked statically like the C++ runtime).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(navira_mingw_prefix x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${navira_mingw_prefix}-gcc-posix
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${navira_mingw_prefix}-g++-posix
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${navira_mingw_prefix}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${navira_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs run under Wine, on a virtual display, through this wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tests/run_under_wine.sh")
