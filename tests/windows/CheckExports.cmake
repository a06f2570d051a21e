# Checks the DLL's export and import tables, as read by the cross objdump:
#   cmake -DOBJDUMP=<objdump> -DDLL=<BexoTavRingBuffer.dll> -P CheckExports.cmake
# Fails on a missing export, any export that cmake/BexoTavRingBuffer.exports
# does not list for Windows, or an import from anything but KERNEL32 and the C
# runtime.
cmake_minimum_required(VERSION 3.25)

foreach(variable OBJDUMP DLL)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} not given")
    endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${DLL}
                OUTPUT_VARIABLE dump RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${errors}")
endif()

set(failures "")
macro(fail text)
    string(APPEND failures "  ${text}\n")
endmacro()

if(NOT dump MATCHES "file format pei-i386")
    fail("not a 32-bit x86 PE file")
endif()

# Export names: the lines "[   n] name" after "[Ordinal/Name Pointer] Table".
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start EQUAL -1)
    message(FATAL_ERROR "No export table in ${DLL}")
endif()
string(SUBSTRING "${dump}" ${start} -1 exportText)
string(FIND "${exportText}" "\n\n" end)
string(SUBSTRING "${exportText}" 0 ${end} exportText)
string(REGEX MATCHALL "\n[ \t]*\\[ *[0-9]+\\] [^\n]+" exportLines "${exportText}")
set(exports "")
foreach(line IN LISTS exportLines)
    string(REGEX REPLACE "^\n[ \t]*\\[ *[0-9]+\\] " "" name "${line}")
    string(STRIP "${name}" name)
    list(APPEND exports "${name}")
endforeach()

# Exactly what cmake/BexoTavRingBuffer.exports lists for Windows: the plain
# functions undecorated, as a host's GetProcAddress asks for them (no _Write,
# no Write@8), the class members under their Itanium names, nothing else.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/BexoExports.cmake)
bexo_read_exports(windows plain members)
foreach(name IN LISTS plain members)
    if(NOT name IN_LIST exports)
        fail("export missing: ${name}")
    endif()
endforeach()
foreach(name IN LISTS exports)
    if(NOT name IN_LIST plain AND NOT name IN_LIST members)
        fail("unexpected export: ${name}")
    endif()
endforeach()

# Imports: system DLLs only, and the kernel services the Win32 backend uses.
string(REGEX MATCHALL "DLL Name: [^\n]+" importLines "${dump}")
set(imports "")
foreach(line IN LISTS importLines)
    string(REGEX REPLACE "^DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" name)
    list(APPEND imports "${name}")
    if(NOT name MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
        fail("unexpected import: ${name}")
    endif()
endforeach()
if(NOT "kernel32.dll" IN_LIST imports)
    fail("KERNEL32.dll not imported")
endif()
foreach(service InitializeCriticalSection DeleteCriticalSection EnterCriticalSection
                LeaveCriticalSection CreateEventA SetEvent ResetEvent WaitForMultipleObjects
                Sleep CloseHandle QueryPerformanceCounter)
    if(NOT dump MATCHES "[ \t]${service}\n")
        fail("kernel32 service not imported: ${service}")
    endif()
endforeach()

list(LENGTH exports exportCount)
if(failures)
    message(FATAL_ERROR "${DLL}:\n${failures}Exports: ${exports}\nImports: ${imports}")
endif()
message(STATUS "${exportCount} exports and the imports ${imports}: as expected")
