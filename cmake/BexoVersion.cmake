# The library's version comes from project() alone. It reaches the SONAME on
# Linux (the major number: hosts keep working across minor releases) and the
# file name (libBexoTavRingBuffer.so.<version>), the DLL's version resource on
# Windows, TavGetVersion (src/interface/Version.cpp, which also checks that
# the header's BEXO_TAV_VERSION_* state the same), the CMake package's version
# file and the pkg-config file (BexoInstall.cmake).
if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "project(VERSION) must be major.minor.patch, not ${PROJECT_VERSION}")
endif()
foreach(part MINOR PATCH)
    if(PROJECT_VERSION_${part} GREATER 255)
        message(FATAL_ERROR "TavGetVersion has 8 bits for the ${part} number")
    endif()
endforeach()
set_target_properties(BexoTavRingBuffer PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
)
target_compile_definitions(BexoTavRingBuffer PRIVATE
    BEXO_TAV_BUILD_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    BEXO_TAV_BUILD_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    BEXO_TAV_BUILD_VERSION_PATCH=${PROJECT_VERSION_PATCH}
)

if(WIN32)
    enable_language(RC)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/BexoTavRingBuffer.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/BexoTavRingBuffer.rc @ONLY)
    target_sources(BexoTavRingBuffer PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/BexoTavRingBuffer.rc)
endif()
