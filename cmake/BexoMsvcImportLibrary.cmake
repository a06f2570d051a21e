# The DLL's import library in Microsoft's format, BexoTavRingBuffer.lib, for
# hosts built with Microsoft's toolchain (MSVC, clang-cl, lld-link). The GNU
# linker writes its own, libBexoTavRingBuffer.dll.a, for mingw-w64 hosts; its
# members are GNU objects that an x86 link with SAFESEH (the default of
# Microsoft's linker and of lld-link) refuses. This one is a COFF short import
# library made from the .def of the plain exports: those are all an MSVC-ABI
# host can call, since the class has GCC's C++ ABI.
#
# Sets BEXO_MSVC_IMPORT_LIBRARY to its path in the build tree.
find_program(BEXO_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(bexo_dlltool_machine i386)
else()
    set(bexo_dlltool_machine i386:x86-64)
endif()

set(BEXO_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/lib/BexoTavRingBuffer.lib)
set(bexo_def ${PROJECT_SOURCE_DIR}/cmake/BexoTavRingBuffer.def)
# On i386 the .def's undecorated names become the __cdecl symbols _Initialize
# and __imp__Initialize, imported by the DLL's plain name Initialize.
add_custom_command(
    OUTPUT ${BEXO_MSVC_IMPORT_LIBRARY}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/lib
    COMMAND ${BEXO_LLVM_DLLTOOL} -m ${bexo_dlltool_machine} -d ${bexo_def}
            -l ${BEXO_MSVC_IMPORT_LIBRARY}
    DEPENDS ${bexo_def}
    COMMENT "Import library in Microsoft's format: lib/BexoTavRingBuffer.lib"
    VERBATIM
)
add_custom_target(BexoTavRingBufferMsvcImportLibrary DEPENDS ${BEXO_MSVC_IMPORT_LIBRARY})
# Built with the DLL, also when only the DLL is asked for (scripts/package).
add_dependencies(BexoTavRingBuffer BexoTavRingBufferMsvcImportLibrary)
