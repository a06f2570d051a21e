# The DLL's import library in Microsoft's format, BexoTavRingBuffer.lib, for
# hosts built with Microsoft's toolchain (MSVC, clang-cl, lld-link). The GNU
# linker writes its own, libBexoTavRingBuffer.dll.a, for mingw-w64 hosts; its
# members are GNU objects that an x86 link with SAFESEH (the default of
# Microsoft's linker and of lld-link) refuses. This one is a COFF short import
# library, made by llvm-dlltool.
#
# It is made from the list of everything the DLL exports, which the GNU linker
# writes while it links the DLL: the six plain exports of
# cmake/BexoTavRingBuffer.def, the only ones an MSVC-ABI host can call, and the
# class's GCC-decorated names, which such a host never matches. Those are
# there for GNU ld, which reads this format too and takes this file for
# -lBexoTavRingBuffer under -static (it searches BexoTavRingBuffer.lib before
# any .dll.a then): a mingw-w64 host linked that way still finds the class.
#
# Sets BEXO_MSVC_IMPORT_LIBRARY to its path in the build tree.
find_program(BEXO_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(bexo_dlltool_machine i386)
else()
    set(bexo_dlltool_machine i386:x86-64)
endif()

set(BEXO_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/lib/BexoTavRingBuffer.lib)
set(bexo_exports_def ${PROJECT_BINARY_DIR}/BexoTavRingBuffer-exports.def)
# Relative where the link runs in the build folder: the PDB records the
# link's command line.
if(CMAKE_BINARY_DIR STREQUAL PROJECT_BINARY_DIR)
    target_link_options(BexoTavRingBuffer PRIVATE "LINKER:--output-def,BexoTavRingBuffer-exports.def")
else()
    target_link_options(BexoTavRingBuffer PRIVATE "LINKER:--output-def,${bexo_exports_def}")
endif()
# On i386 an undecorated name such as Initialize becomes the __cdecl symbols
# _Initialize and __imp__Initialize, imported by the DLL's name Initialize.
add_custom_command(TARGET BexoTavRingBuffer POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/lib
    COMMAND ${BEXO_LLVM_DLLTOOL} -m ${bexo_dlltool_machine}
            -D $<TARGET_FILE_NAME:BexoTavRingBuffer> -d ${bexo_exports_def}
            -l ${BEXO_MSVC_IMPORT_LIBRARY}
    BYPRODUCTS ${BEXO_MSVC_IMPORT_LIBRARY}
    COMMENT "Import library in Microsoft's format: lib/BexoTavRingBuffer.lib"
    VERBATIM
)
