// Platform services straight over kernel32 and the C runtime.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "Platform.h"

namespace Velmor::Capture::Internal::Platform {

class RecursiveLock {
public:
    CRITICAL_SECTION section;
    void* owner;
    // Threads that failed their first try and wait to enter: counted on the
    // contended path only, so that the uncontended one costs nothing more.
    std::atomic<int> waiting{0};
};

RecursiveLock* CreateRecursiveLock(void* owner) {
    auto* lock = new RecursiveLock;
    lock->owner = owner;
    InitializeCriticalSection(&lock->section);
    return lock;
}

void* LockOwner(RecursiveLock* lock) { return lock->owner; }

void DestroyRecursiveLock(RecursiveLock* lock) {
    DeleteCriticalSection(&lock->section);
    delete lock;
}

void Enter(RecursiveLock* lock) {
    if (TryEnterCriticalSection(&lock->section)) {
        return;
    }
    lock->waiting.fetch_add(1);
    EnterCriticalSection(&lock->section);
    lock->waiting.fetch_sub(1);
}

void Leave(RecursiveLock* lock) { LeaveCriticalSection(&lock->section); }

// Also false when the owner is a thread the process's end has terminated:
// TryEnterCriticalSection never waits for it.
bool TryEnterUncontended(RecursiveLock* lock) {
    if (lock->waiting.load() != 0 || !TryEnterCriticalSection(&lock->section)) {
        return false;
    }
    if (lock->waiting.load() != 0) {
        LeaveCriticalSection(&lock->section);
        return false;
    }
    return true;
}

EventHandle NewEvent(bool manualReset) {
    return CreateEventA(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr);
}

void CloseEvent(EventHandle event) {
    if (event != nullptr) {
        CloseHandle(event);
    }
}

void SetEvent(EventHandle event) {
    if (event != nullptr) {
        ::SetEvent(event);
    }
}

void ResetEvent(EventHandle event) {
    if (event != nullptr) {
        ::ResetEvent(event);
    }
}

int WaitForEither(EventHandle first, EventHandle second, int timeoutMs) {
    HANDLE handles[2] = {first, second};
    const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    // The kernel reports the lowest index when several handles are signalled.
    const DWORD result = WaitForMultipleObjects(2, handles, FALSE, timeout);
    if (result == WAIT_OBJECT_0) {
        return 0;
    }
    if (result == WAIT_OBJECT_0 + 1) {
        return 1;
    }
    return result == WAIT_TIMEOUT ? WaitTimedOut : WaitFailed;
}

int WaitFor(EventHandle event, int timeoutMs) {
    const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    const DWORD result = WaitForSingleObject(event, timeout);
    if (result == WAIT_OBJECT_0) {
        return 0;
    }
    return result == WAIT_TIMEOUT ? WaitTimedOut : WaitFailed;
}

void SleepMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

void SleepNanoseconds(std::int64_t nanoseconds) {
    Sleep(nanoseconds <= 0 ? 0 : static_cast<DWORD>((nanoseconds + 999999) / 1000000));
}

// QueryPerformanceCounter rather than GetTickCount, which has the timer's
// coarse tick (and Wine's is coarser still).
std::int64_t SteadyNanoseconds() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return static_cast<std::int64_t>(value.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::int64_t ticks = now.QuadPart;
    // In two parts, so that ticks times 10^9 cannot overflow.
    return ticks / frequency * 1000000000 + ticks % frequency * 1000000000 / frequency;
}

int CopyBytes(void* dest, std::size_t destSize, const void* src, std::size_t count) {
    return memcpy_s(dest, destSize, src, count);
}

}  // namespace Velmor::Capture::Internal::Platform
