# Declaring a module, a test executable or a benchmark takes a few lines; everything else
# (sources, include root, warnings, test discovery) is decided here once.

set(NAVIRA_SRC_DIR "${CMAKE_SOURCE_DIR}/src")
set(NAVIRA_TESTS_DIR "${CMAKE_SOURCE_DIR}/tests")

# Adds every folder below ROOT that holds a CMakeLists.txt, in sorted order. A new module is
# picked up by the next configure without touching a shared file.
function(navira_add_all_subdirectories root)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS LIST_DIRECTORIES false
         "${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt")
    list(SORT lists)
    foreach(list_file IN LISTS lists)
        get_filename_component(dir "${list_file}" DIRECTORY)
        file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${dir}")
        add_subdirectory("${dir}" "${CMAKE_BINARY_DIR}/${rel}")
    endforeach()
endfunction()

# Our own code builds with strict warnings; third-party code does not get these.
# GCC 12 reports false -Wrestrict hits inside libstdc++'s string code at -O2/-O3; keep them
# visible but not fatal.
function(navira_strict_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
                                             $<$<CXX_COMPILER_ID:GNU>:-Wno-error=restrict>)
endfunction()

# Target name for the current folder: src/foundation/sql -> foundation_sql.
function(navira_name_from_dir base out)
    file(RELATIVE_PATH rel "${base}" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REPLACE "/" "_" name "${rel}")
    set(${out} "${name}" PARENT_SCOPE)
endfunction()

# navira_module([NAME name] [DEPS public...] [PRIVATE_DEPS private...])
# A static library of every .cpp/.h below the current folder; includes are rooted at src/.
function(navira_module)
    cmake_parse_arguments(M "" "NAME" "DEPS;PRIVATE_DEPS" ${ARGN})
    if(NOT M_NAME)
        navira_name_from_dir("${NAVIRA_SRC_DIR}" M_NAME)
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "*.cpp" "*.h")
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(sources)
        file(GLOB_RECURSE all CONFIGURE_DEPENDS "*.cpp" "*.h")
        add_library(${M_NAME} STATIC ${all})
        target_include_directories(${M_NAME} PUBLIC "${NAVIRA_SRC_DIR}")
        target_link_libraries(${M_NAME} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
        navira_strict_warnings(${M_NAME})
    else()
        add_library(${M_NAME} INTERFACE)
        target_include_directories(${M_NAME} INTERFACE "${NAVIRA_SRC_DIR}")
        target_link_libraries(${M_NAME} INTERFACE ${M_DEPS})
    endif()
endfunction()

# navira_test([NAME name] [DEPS ...] [LABELS unit|ui|e2e])
# One gtest executable per test folder: tests/core/db -> core_db_tests. Each test case becomes
# its own ctest entry, run with the offscreen Qt platform.
function(navira_test)
    cmake_parse_arguments(T "" "NAME" "DEPS;LABELS" ${ARGN})
    if(NOT T_NAME)
        navira_name_from_dir("${NAVIRA_TESTS_DIR}" T_NAME)
        set(T_NAME "${T_NAME}_tests")
    endif()
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    # Discovered tests take their properties as a flat list, so a test carries one label.
    list(LENGTH T_LABELS label_count)
    if(label_count GREATER 1)
        message(FATAL_ERROR "${T_NAME}: one label (unit, ui or e2e), not ${T_LABELS}")
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "*.cpp" "*.h")
    add_executable(${T_NAME} ${sources})
    target_link_libraries(${T_NAME} PRIVATE tests_support ${T_DEPS})
    navira_strict_warnings(${T_NAME})
    gtest_discover_tests(${T_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            LABELS "${T_LABELS}"
            TIMEOUT 300
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NAVIRA_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data;LSAN_OPTIONS=suppressions=${NAVIRA_TESTS_DIR}/support/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# navira_bench(NAME name [DEPS ...]): a Google Benchmark program under bench/, never run by ctest.
function(navira_bench)
    cmake_parse_arguments(B "" "NAME" "DEPS" ${ARGN})
    if(NOT B_NAME)
        navira_name_from_dir("${CMAKE_SOURCE_DIR}/bench" B_NAME)
        set(B_NAME "bench_${B_NAME}")
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "*.cpp" "*.h")
    add_executable(${B_NAME} ${sources})
    target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark ${B_DEPS})
    navira_strict_warnings(${B_NAME})
endfunction()
