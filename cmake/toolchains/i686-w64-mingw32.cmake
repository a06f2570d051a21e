# Cross build for 32-bit Windows with mingw-w64 on Linux, of the DLL:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake
# and of hosts: the SDK carries this file as examples/i686-w64-mingw32.cmake.
# (This project's tests then run under Wine: see CMakeLists.txt.)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(BEXO_MINGW_TARGET i686-w64-mingw32)
# The posix threading variant: the win32 one lacks std::thread and std::mutex,
# which the tests and hosts use.
set(CMAKE_C_COMPILER ${BEXO_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BEXO_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${BEXO_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BEXO_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go inside every binary, so that the DLL and
# the test programs import only system DLLs (KERNEL32 and msvcrt). The system
# import libraries are archives of stubs, so -static leaves those imports be.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

