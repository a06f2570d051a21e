// The event API for Linux hosts, over the platform layer's events. A handle
// made here is what Initialize2 expects as its notify event on Linux.
#include <TavRingBuffer.h>

#include "../platform/Platform.h"

namespace Platform = Velmor::Capture::Internal::Platform;

extern "C" {

void* TavEventCreate(bool manualReset) { return Platform::NewEvent(manualReset); }

void TavEventSet(void* event) { Platform::SetEvent(event); }

int TavEventWait(void* event, int timeoutMs) {
    switch (Platform::WaitFor(event, timeoutMs)) {
        case 0:
            return 1;
        case Platform::WaitTimedOut:
            return 0;
        default:
            return -1;
    }
}

void TavEventDestroy(void* event) { Platform::CloseEvent(event); }

}  // extern "C"
