# CMake toolchain of a 32-bit Windows host in Microsoft's C++ ABI, as far as
# these machines have it: Clang in MSVC mode compiles, lld-link links. There
# is no Microsoft runtime here, so CMake's check that the compiler links a
# program is replaced by building a static library.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_AR llvm-ar)
set(CMAKE_LINKER lld-link)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Not the usual kernel32.lib user32.lib ...: the host brings its own kernel32.
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")
