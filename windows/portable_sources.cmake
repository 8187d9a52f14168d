# The Windows configuration of the desk's own code, as far as it builds here: every source of
# src/ that needs no Qt (nor OpenSSL or SQLite), compiled with mingw-w64 and the Windows build's
# strict warnings. The Qt side for Windows needs Qt for Windows, which these machines lack; this
# library shows at least that the code beneath it and the platform layer's Windows
# implementations build for Windows, and the Windows tests link it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(navira_guards "${CMAKE_SOURCE_DIR}/tools/ci/source_guards.py")
execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${navira_guards}" windows-sources --with-headers
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
    OUTPUT_VARIABLE navira_portable_list
    RESULT_VARIABLE navira_portable_result)
if(NOT navira_portable_result EQUAL 0)
    message(FATAL_ERROR "source_guards.py windows-sources failed")
endif()
string(STRIP "${navira_portable_list}" navira_portable_list)
string(REPLACE "\n" ";" navira_portable_files "${navira_portable_list}")
list(TRANSFORM navira_portable_files PREPEND "${CMAKE_SOURCE_DIR}/")
set(navira_portable_list ${navira_portable_files})
list(FILTER navira_portable_list INCLUDE REGEX "\\.cpp$")
# The engine's own Windows calls are inside the stub engine already (and exported from there).
list(REMOVE_ITEM navira_portable_list "${CMAKE_SOURCE_DIR}/src/engine/windows/engine_system.cpp")

# The list is made again when a source is added or removed under src/, and when one of these
# sources or headers changes (it may have taken a Qt include); a file outside the list that
# drops its last Qt include joins at the next of those.
file(GLOB_RECURSE navira_src_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/*.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${navira_portable_files}
                                                               "${navira_guards}")

add_library(desk_portable STATIC ${navira_portable_list})
navira_windows_target(desk_portable)
target_include_directories(desk_portable PUBLIC "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(desk_portable PUBLIC windows_common advapi32 shell32)
