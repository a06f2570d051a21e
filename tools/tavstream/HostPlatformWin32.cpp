// Windows: the notify event is an ordinary kernel event owned by the host.
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cstdio>

#include "HostPlatform.h"

namespace Tavstream {

void* CreateNotifyEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

bool WaitNotifyEvent(void* event, int timeoutMs) {
    return WaitForSingleObject(static_cast<HANDLE>(event), static_cast<DWORD>(timeoutMs)) ==
           WAIT_OBJECT_0;
}

void DestroyNotifyEvent(void* event) { CloseHandle(static_cast<HANDLE>(event)); }

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

int ProcessId() { return _getpid(); }

}  // namespace Tavstream
