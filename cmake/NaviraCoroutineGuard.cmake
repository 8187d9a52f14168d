# The coroutine guard (tools/coroutine_guard): a clang plug-in loaded into every C++ compile of
# the build, which refuses as compile errors the coroutine code g++ 12 (the shipped desk's
# compiler) builds wrongly. It is built first, by the project's compiler and without the
# sanitizers (it runs inside the compiler), against the clang headers of that same compiler.
# Included before the project's own compile options, so the plug-in does not take them.
option(NAVIRA_COROUTINE_GUARD
       "Load the coroutine guard plug-in into every C++ compile (clang 16 and its headers)" OFF)
# Every target that compiles waits for the plug-in (call once all targets exist). ccache keys
# each object on the plug-in's file too. Ninja does not compile an unchanged source again when
# only the plug-in changed: after changing it, build clean (or run its self-test) to check
# every source again.
function(navira_coroutine_guard_before_every_compile)
    if(NOT NAVIRA_COROUTINE_GUARD)
        return()
    endif()
    set(folders "${CMAKE_SOURCE_DIR}")
    while(folders)
        list(POP_FRONT folders folder)
        get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
               AND NOT target STREQUAL "navira_coroutine_guard")
                add_dependencies(${target} navira_coroutine_guard_ready)
            endif()
        endforeach()
        get_property(below DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${below})
    endwhile()
    # The guard's self-test: each form g++ 12 builds wrongly (tools/coroutine_probes) refused,
    # and its named-first rewrite accepted.
    if(NAVIRA_BUILD_TESTS)
        find_package(Python3 REQUIRED COMPONENTS Interpreter)
        add_test(NAME coroutine_guard_probes
                 COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tools/coroutine_probes/check_guard.py"
                         "$<TARGET_FILE:navira_coroutine_guard>" "${CMAKE_CXX_COMPILER}")
    endif()
endfunction()

if(NOT NAVIRA_COROUTINE_GUARD)
    return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 16)
    message(FATAL_ERROR "The coroutine guard is a clang plug-in: NAVIRA_COROUTINE_GUARD needs clang 16")
endif()
# clang++-16 is a link into /usr/lib/llvm-16/bin; its headers sit beside that folder.
get_filename_component(navira_clang_real "${CMAKE_CXX_COMPILER}" REALPATH)
get_filename_component(navira_clang_root "${navira_clang_real}" DIRECTORY)
get_filename_component(navira_clang_root "${navira_clang_root}" DIRECTORY)
find_path(NAVIRA_CLANG_INCLUDE_DIR clang/Frontend/FrontendPluginRegistry.h
          HINTS "${navira_clang_root}/include" NO_DEFAULT_PATH)
if(NOT NAVIRA_CLANG_INCLUDE_DIR)
    message(FATAL_ERROR "The coroutine guard needs clang's own headers under ${navira_clang_root}/include "
                        "(Debian: libclang-16-dev and llvm-16-dev)")
endif()

add_library(navira_coroutine_guard MODULE "${CMAKE_SOURCE_DIR}/tools/coroutine_guard/coroutine_guard.cpp")
target_include_directories(navira_coroutine_guard SYSTEM PRIVATE "${NAVIRA_CLANG_INCLUDE_DIR}")
# clang is built without run-time type information; the plug-in's symbols come from the compiler
# that loads it, so it links nothing.
target_compile_options(navira_coroutine_guard PRIVATE -fno-rtti -g0)
set_target_properties(navira_coroutine_guard PROPERTIES
    PREFIX "" CXX_STANDARD 17 UNITY_BUILD OFF AUTOMOC OFF
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools/coroutine_guard")
# ccache keys objects on the plug-in's size and time: a time drawn from its content lets a fresh
# clone's build of the same plug-in reuse them. (Older than its sources, it is linked again at
# every build; that costs a link, and no source waits on it but in order.)
add_custom_command(TARGET navira_coroutine_guard POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DFILE=$<TARGET_FILE:navira_coroutine_guard>"
            -P "${CMAKE_SOURCE_DIR}/cmake/stamp_by_content.cmake"
    VERBATIM)

# A utility target: Ninja starts a target's compiles after its utility dependencies, but after
# a library it links only at the link.
add_custom_target(navira_coroutine_guard_ready)
add_dependencies(navira_coroutine_guard_ready navira_coroutine_guard)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-fplugin=$<TARGET_FILE:navira_coroutine_guard>>")
