# The library's version comes from project() alone. It reaches the SONAME on
# Linux (the major number: hosts keep working across minor releases) and the
# DLL's version resource on Windows.
set_target_properties(BexoTavRingBuffer PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
)

if(WIN32)
    enable_language(RC)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/BexoTavRingBuffer.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/BexoTavRingBuffer.rc @ONLY)
    target_sources(BexoTavRingBuffer PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/BexoTavRingBuffer.rc)
endif()
