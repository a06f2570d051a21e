// TavGetVersion: the version this library was built as, from project() in
// CMakeLists.txt (BEXO_TAV_BUILD_VERSION_*, set by cmake/BexoVersion.cmake).
// The header states the same numbers for hosts; the check below keeps the two
// from drifting apart when the version changes.
#include <TavRingBuffer.h>

static_assert(BEXO_TAV_VERSION_MAJOR == BEXO_TAV_BUILD_VERSION_MAJOR &&
                  BEXO_TAV_VERSION_MINOR == BEXO_TAV_BUILD_VERSION_MINOR &&
                  BEXO_TAV_VERSION_PATCH == BEXO_TAV_BUILD_VERSION_PATCH,
              "BEXO_TAV_VERSION_* in include/TavRingBuffer.h differ from project(VERSION)");

extern "C" uint32_t TavGetVersion(void) {
    return (BEXO_TAV_BUILD_VERSION_MAJOR << 16) | (BEXO_TAV_BUILD_VERSION_MINOR << 8) |
           BEXO_TAV_BUILD_VERSION_PATCH;
}
