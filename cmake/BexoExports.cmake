# The one list of the library's exports, cmake/BexoTavRingBuffer.exports, as
# the export checks read it; and, run as a script, the .def written from it:
#   cmake -P cmake/BexoExports.cmake             writes cmake/BexoTavRingBuffer.def
#   cmake -DCHECK=ON -P cmake/BexoExports.cmake  fails if the .def differs
# The .def is kept in the source tree, not generated at build time, so that
# hosts and scripts can take it from there.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

set(BEXO_EXPORTS_LIST ${CMAKE_CURRENT_LIST_DIR}/BexoTavRingBuffer.exports)
set(BEXO_EXPORTS_DEF ${CMAKE_CURRENT_LIST_DIR}/BexoTavRingBuffer.def)

# bexo_read_exports(<linux|windows> <plain-var> <member-var>): the names of the
# plain functions and of the class members that the platform's build exports.
function(bexo_read_exports platform plainVar memberVar)
    file(STRINGS ${BEXO_EXPORTS_LIST} lines)
    set(plain "")
    set(members "")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "" OR line MATCHES "^#")
            continue()
        endif()
        if(NOT line MATCHES "^(plain|member)[ \t]+(all|linux|windows)[ \t]+([^ \t]+)")
            message(FATAL_ERROR "${BEXO_EXPORTS_LIST}: cannot read the line \"${line}\"")
        endif()
        if(CMAKE_MATCH_2 STREQUAL "all" OR CMAKE_MATCH_2 STREQUAL platform)
            if(CMAKE_MATCH_1 STREQUAL "plain")
                list(APPEND plain ${CMAKE_MATCH_3})
            else()
                list(APPEND members ${CMAKE_MATCH_3})
            endif()
        endif()
    endforeach()
    set(${plainVar} ${plain} PARENT_SCOPE)
    set(${memberVar} ${members} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    bexo_read_exports(windows plain members)
    string(CONCAT def
        "; The plain exports of BexoTavRingBuffer.dll, all __cdecl with undecorated\n"
        "; names. For linkers that build their own import library from it, e.g.\n"
        "; lib /def:BexoTavRingBuffer.def /machine:x86 /out:BexoTavRingBuffer.lib\n"
        "; Written from BexoTavRingBuffer.exports by BexoExports.cmake.\n"
        "LIBRARY BexoTavRingBuffer.dll\n"
        "EXPORTS\n")
    foreach(name IN LISTS plain)
        string(APPEND def "    ${name}\n")
    endforeach()
    if(CHECK)
        file(READ ${BEXO_EXPORTS_DEF} current)
        if(NOT current STREQUAL def)
            message(FATAL_ERROR "${BEXO_EXPORTS_DEF} does not match ${BEXO_EXPORTS_LIST}: "
                                "run cmake -P ${CMAKE_CURRENT_LIST_FILE}")
        endif()
    else()
        file(WRITE ${BEXO_EXPORTS_DEF} "${def}")
    endif()
endif()
