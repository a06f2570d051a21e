# Builds the host in this directory, which adds the library's source tree with
# add_subdirectory, and checks that the host gets the library and nothing
# else: no tests, tools or benchmarks configured or built, none of their
# packages looked up, its build type left alone, none of the library's
# warning or sanitizer flags on its own target, and none of its install rules
# in the host's install unless the host sets BEXO_TAV_INSTALL.
#   cmake -DWORK=<dir> [-DGENERATOR=<g>] [-DCXX=<compiler>] -P CheckEmbed.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED WORK)
    message(FATAL_ERROR "WORK not given")
endif()
set(host ${CMAKE_CURRENT_LIST_DIR})
set(configure_args "")
if(GENERATOR)
    list(APPEND configure_args -G ${GENERATOR})
endif()
if(CXX)
    list(APPEND configure_args -DCMAKE_CXX_COMPILER=${CXX})
endif()

set(failures "")
macro(fail text)
    string(APPEND failures "  ${text}\n")
endmacro()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output TIMEOUT 240)
    if(NOT result EQUAL 0)
        string(JOIN " " command ${ARGN})
        message(FATAL_ERROR "${command} failed (${result}):\n${output}")
    endif()
endfunction()

# Configures the host in <dir> with the given cache settings and asks CMake's
# file API for the code model: every target, with its compile and link flags.
function(configure dir)
    file(REMOVE_RECURSE ${dir})
    file(WRITE ${dir}/.cmake/api/v1/query/codemodel-v2 "")
    run(${CMAKE_COMMAND} -S ${host} -B ${dir} ${configure_args} ${ARGN})
endfunction()

# Sets <prefix>_targets to the names of all targets, and <prefix>_<name> to the
# text of each one's code model.
function(read_targets dir prefix)
    file(GLOB index ${dir}/.cmake/api/v1/reply/index-*.json)
    file(READ "${index}" json)
    string(JSON codemodel GET "${json}" reply codemodel-v2 jsonFile)
    file(READ ${dir}/.cmake/api/v1/reply/${codemodel} json)
    string(JSON count LENGTH "${json}" configurations 0 targets)
    math(EXPR last "${count} - 1")
    set(names "")
    foreach(i RANGE ${last})
        string(JSON name GET "${json}" configurations 0 targets ${i} name)
        string(JSON file GET "${json}" configurations 0 targets ${i} jsonFile)
        file(READ ${dir}/.cmake/api/v1/reply/${file} target)
        list(APPEND names ${name})
        set(${prefix}_${name} "${target}" PARENT_SCOPE)
    endforeach()
    list(SORT names)
    set(${prefix}_targets ${names} PARENT_SCOPE)
endfunction()

# The flags that must stay on the library's own targets.
set(ours "[\" ]-W(all|extra|error)[\" ]|[\" ]-fsanitize=")

# --- As a host adds it: no options, no build type -----------------------------
set(plain ${WORK}/plain)
configure(${plain})
read_targets(${plain} plain)
set(expected BexoTavRingBuffer bexo_platform embed_host)
if(NOT plain_targets STREQUAL expected)
    fail("targets [${plain_targets}], expected only [${expected}]")
endif()
file(READ ${plain}/CMakeCache.txt cache)
if(NOT cache MATCHES "\nCMAKE_BUILD_TYPE:STRING=\n")
    fail("the host's CMAKE_BUILD_TYPE was set")
endif()
foreach(package GTest_DIR benchmark_DIR SNDFILE_LIBRARY)
    if(cache MATCHES "\n${package}:")
        fail("looked up ${package}, which only tests, tools or benchmarks need")
    endif()
endforeach()
if(NOT plain_BexoTavRingBuffer MATCHES "\"-Werror\"")
    fail("the library itself is built without -Werror")
endif()
if(plain_embed_host MATCHES "${ours}")
    fail("the library's warning flags reached the host's target")
endif()
# --- With the library instrumented ---------------------------------------------
set(sanitize ${WORK}/sanitize)
configure(${sanitize} -DBEXO_SANITIZE=address,undefined)
read_targets(${sanitize} sanitize)
if(NOT sanitize_BexoTavRingBuffer MATCHES "\"-fsanitize=address,undefined\"")
    fail("BEXO_SANITIZE did not instrument the library")
endif()
if(sanitize_embed_host MATCHES "${ours}")
    fail("the library's sanitizer or warning flags reached the host's target")
endif()

if(failures)
    message(FATAL_ERROR "The embedding host:\n${failures}")
endif()

# Built, the host's unused parameter fails it if -Werror reached it anyway.
run(${CMAKE_COMMAND} --build ${plain} --parallel 2)
run(${plain}/embed_host)

# --- Installed: the host's install holds nothing of the library's ------------
# (the host itself installs nothing), unless it asks for the library's rules.
function(installed_files dir var)
    file(REMOVE_RECURSE ${dir}/installed)
    run(${CMAKE_COMMAND} --install ${dir} --prefix ${dir}/installed)
    file(GLOB_RECURSE files RELATIVE ${dir}/installed ${dir}/installed/*)
    set(${var} "${files}" PARENT_SCOPE)
endfunction()
installed_files(${plain} files)
if(files)
    message(FATAL_ERROR "The host's install got the library's files: ${files}")
endif()
set(asked ${WORK}/install)
configure(${asked} -DBEXO_TAV_INSTALL=ON)
run(${CMAKE_COMMAND} --build ${asked} --parallel 2 --target BexoTavRingBuffer)
installed_files(${asked} files)
foreach(file include/TavRingBuffer.h lib/pkgconfig/bexotavringbuffer.pc
             lib/cmake/BexoTavRingBuffer/BexoTavRingBufferConfig.cmake)
    if(NOT file IN_LIST files)
        message(FATAL_ERROR "BEXO_TAV_INSTALL=ON did not install ${file}: ${files}")
    endif()
endforeach()
message(STATUS "The embedding host gets the library alone, none of its flags "
               "and none of its install rules unless it asks")
