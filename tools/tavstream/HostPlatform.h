// The few services tavstream needs that differ between Linux and Windows:
// the Reader's notify event, whether stderr is a terminal, the process id.
// HostPlatformPosix.cpp and HostPlatformWin32.cpp implement them.
#ifndef TAVSTREAM_HOST_PLATFORM_H
#define TAVSTREAM_HOST_PLATFORM_H

namespace Tavstream {

// An event to hand to Initialize2: on Linux one made by the library's own
// event API, on Windows a kernel event. Manual-reset, so that it stays set
// until a Read that finds too little data resets it. Null on failure.
void* CreateNotifyEvent();
// True when the event was signalled within timeoutMs.
bool WaitNotifyEvent(void* event, int timeoutMs);
void DestroyNotifyEvent(void* event);

bool StderrIsTerminal();
int ProcessId();

}  // namespace Tavstream

#endif  // TAVSTREAM_HOST_PLATFORM_H
