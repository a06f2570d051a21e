# Debug symbols beside the installed library. Installed with --strip, as
# scripts/package installs it, the library carries no debug information; its
# DWARF goes into a file of its own that the library names in a
# .gnu_debuglink section, so that gdb finds it next to the library:
#   Linux    lib/libBexoTavRingBuffer.so.<version>.debug
#   Windows  bin/BexoTavRingBuffer.dll.debug, and bin/BexoTavRingBuffer.pdb
#
# The DLL is linked by lld in its MinGW mode, which also writes a PDB for
# Microsoft's debuggers (the DLL names it by file name alone, so that they
# look for it beside the DLL). GCC emits DWARF only, and lld makes no
# CodeView of it: the PDB holds the public names of functions and data, for
# call stacks in Visual Studio and WinDbg, but no source lines or types.
# The debug information names the source files relative to the source tree
# (src/interface/Exports.cpp) and the build folder as ".", never the folders
# of the machine that built it, so that a release's symbols are the same
# wherever it was built and a debugger finds the sources in a checkout of
# the same commit (docs/debugging.md). GCC tries the last map given first:
# the build folder's, which may lie inside the source tree.
foreach(bexo_target BexoTavRingBuffer bexo_platform)
    target_compile_options(${bexo_target} PRIVATE
        "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/="
        "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
endforeach()

set(bexo_library $<TARGET_FILE:BexoTavRingBuffer>)
set(bexo_debug_file ${bexo_library}.debug)
if(WIN32)
    set(bexo_symbols_destination ${CMAKE_INSTALL_BINDIR})
else()
    set(bexo_symbols_destination ${CMAKE_INSTALL_LIBDIR})
endif()

if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy not found: it splits the library's debug symbols off")
endif()
# The link names the debug file by its name alone, with a checksum of it;
# the library built here keeps its own DWARF as well.
add_custom_command(TARGET BexoTavRingBuffer POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${bexo_library} ${bexo_debug_file}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${bexo_debug_file} ${bexo_library}
    COMMENT "Debug symbols beside the library: its name with .debug appended"
    VERBATIM
)
install(FILES ${bexo_debug_file} DESTINATION ${bexo_symbols_destination})

if(MINGW)
    find_program(BEXO_LD_LLD NAMES ld.lld REQUIRED)
    set(bexo_pdb $<TARGET_FILE_DIR:BexoTavRingBuffer>/BexoTavRingBuffer.pdb)
    # The PDB records the link's command line: where the link runs in the
    # build folder (the project at the top of a build), its paths there are
    # given relative to it.
    set(bexo_pdb_link ${bexo_pdb})
    if(CMAKE_BINARY_DIR STREQUAL PROJECT_BINARY_DIR)
        set(bexo_pdb_link $<PATH:RELATIVE_PATH,${bexo_pdb},${PROJECT_BINARY_DIR}>)
    endif()
    target_link_options(BexoTavRingBuffer PRIVATE
        "SHELL:-wrapper ${CMAKE_CURRENT_LIST_DIR}/gcc-lld-wrapper,${BEXO_LD_LLD}"
        "LINKER:--pdb=${bexo_pdb_link}" "LINKER:--Xlink=-pdbaltpath:BexoTavRingBuffer.pdb"
        # The PDB's equivalent of the maps above: the base of the relative
        # paths it records (its objects', the link's folder) instead of the
        # build folder.
        "LINKER:--Xlink=-pdbsourcepath:.")
    install(FILES ${bexo_pdb} DESTINATION ${bexo_symbols_destination})
endif()
