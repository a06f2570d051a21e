# GoogleTest for the test suites, and how CTest runs a test program.
#
# On the build machine the installed GoogleTest is used. A cross build cannot
# link the machine's libraries, so it builds GoogleTest from the sources that
# the googletest package puts in /usr/src/googletest.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
    set(BEXO_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
    if(NOT EXISTS ${BEXO_GTEST_SOURCE_DIR}/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest sources not found in ${BEXO_GTEST_SOURCE_DIR}: "
                            "run scripts/install-deps (package googletest)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${BEXO_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Its headers are not ours: their warnings must not fail our build.
    foreach(_bexo_gtest gtest gtest_main gmock gmock_main)
        get_target_property(_bexo_includes ${_bexo_gtest} INTERFACE_INCLUDE_DIRECTORIES)
        set_target_properties(${_bexo_gtest} PROPERTIES
            INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_bexo_includes}")
    endforeach()
else()
    find_package(GTest REQUIRED)
endif()

# Registers a GoogleTest program with CTest:
#
#   bexo_add_gtest(target [MEMCHECK] [TIMEOUT seconds])
#
# MEMCHECK labels its tests memcheck: scripts/test-reliability runs the tests
# of that label under Valgrind. TIMEOUT bounds each test natively (default 60).
#
# Natively each test is discovered and run on its own. Under the emulator every
# start of the program is a Wine process start, and discovery at build time
# runs the program under Wine too; instead the program runs as a few shards,
# each one process that runs its share of the tests (GoogleTest's own
# sharding), so the suite stays fast and parallel.
function(bexo_add_gtest target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "MEMCHECK" "TIMEOUT" "")
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 60)
    endif()
    set(labels)
    if(arg_MEMCHECK)
        set(labels LABELS memcheck)
    endif()
    if(CMAKE_CROSSCOMPILING)
        set(shards 4)
        math(EXPR last "${shards} - 1")
        foreach(index RANGE ${last})
            add_test(NAME ${target}.shard${index} COMMAND ${target} --gtest_brief=1)
            set_tests_properties(${target}.shard${index} PROPERTIES
                ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}"
                TIMEOUT 300)
        endforeach()
    else()
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                             PROPERTIES TIMEOUT ${arg_TIMEOUT} ${labels})
    endif()
endfunction()
