# What `cmake --install` puts into the prefix for hosts: the public header, the
# shared library (on Windows the DLL in bin and in lib its two import
# libraries, libBexoTavRingBuffer.dll.a for GNU toolchains and
# BexoTavRingBuffer.lib for Microsoft's, with the .def of the plain exports),
# its debug symbols beside it (BexoSymbols.cmake), a CMake package and a
# pkg-config file. Tests, tools and benchmarks have no install rules.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(BexoSymbols)

set(BEXO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/BexoTavRingBuffer)

install(TARGETS BexoTavRingBuffer EXPORT BexoTavRingBufferTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
)
install(FILES ${PROJECT_SOURCE_DIR}/include/TavRingBuffer.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/BexoTavRingBuffer.def ${BEXO_MSVC_IMPORT_LIBRARY}
            DESTINATION ${CMAKE_INSTALL_LIBDIR})
    # The exported target names the GNU import library; the package config
    # hands this one to hosts of Microsoft's toolchain instead.
    set(BEXO_PACKAGE_MSVC_IMPLIB "\${PACKAGE_PREFIX_DIR}/${CMAKE_INSTALL_LIBDIR}/BexoTavRingBuffer.lib")
else()
    set(BEXO_PACKAGE_MSVC_IMPLIB "")
endif()

# The CMake package: find_package(BexoTavRingBuffer) gives the imported target
# BexoTavRingBuffer::BexoTavRingBuffer with its include directory. The version
# file also refuses a host of the other pointer size (a 64-bit host cannot
# load the 32-bit DLL).
install(EXPORT BexoTavRingBufferTargets
    NAMESPACE BexoTavRingBuffer::
    DESTINATION ${BEXO_PACKAGE_DIR}
)
configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/BexoTavRingBufferConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/BexoTavRingBufferConfig.cmake
    INSTALL_DESTINATION ${BEXO_PACKAGE_DIR}
)
write_basic_package_version_file(
    ${CMAKE_CURRENT_BINARY_DIR}/BexoTavRingBufferConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion
)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/BexoTavRingBufferConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/BexoTavRingBufferConfigVersion.cmake
    DESTINATION ${BEXO_PACKAGE_DIR}
)

# The pkg-config file finds the prefix from its own place, so an unpacked
# archive works wherever it lies.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    message(FATAL_ERROR "CMAKE_INSTALL_LIBDIR must be relative to the prefix")
endif()
file(RELATIVE_PATH BEXO_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" BEXO_PC_TO_PREFIX "${BEXO_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/bexotavringbuffer.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/bexotavringbuffer.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bexotavringbuffer.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
