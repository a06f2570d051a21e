// Linux: there are no kernel event handles, so the notify event comes from
// the library's exported event API.
#include <TavRingBuffer.h>
#include <unistd.h>

#include "HostPlatform.h"

namespace Tavstream {

void* CreateNotifyEvent() { return TavEventCreate(true); }

bool WaitNotifyEvent(void* event, int timeoutMs) { return TavEventWait(event, timeoutMs) == 1; }

void DestroyNotifyEvent(void* event) { TavEventDestroy(event); }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int ProcessId() { return static_cast<int>(getpid()); }

}  // namespace Tavstream
