// The few operating-system services the ring buffer needs: a recursive lock,
// manual- and auto-reset events with a wait for either of two, and a sleep.
// Two backends implement it: Win32Platform.cpp over kernel32 and
// PosixPlatform.cpp over pthreads and Linux futexes, with the lock's inline
// paths in RecursiveLock.h. Nothing here knows of the ring buffer.
#ifndef BEXO_TAV_PLATFORM_H
#define BEXO_TAV_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Velmor::Capture::Internal::Platform {

class RecursiveLock;

// A lock that the owning thread may enter again; it must leave once per entry.
// owner is kept with the lock for its creator, which gets it back from
// LockOwner in one load; this layer never looks at it.
RecursiveLock* CreateRecursiveLock(void* owner);
void* LockOwner(RecursiveLock* lock);
void DestroyRecursiveLock(RecursiveLock* lock);
void Enter(RecursiveLock* lock);
void Leave(RecursiveLock* lock);
// Enters the lock only when no thread holds it and none waits to enter it;
// never blocks. True when entered. A thread that waits counts from its first
// failed try, so one that is just arriving can go unseen.
bool TryEnterUncontended(RecursiveLock* lock);

// Events are opaque handles. On Windows they are kernel event handles, so a
// host's own event can be passed in. A null handle is ignored by SetEvent and
// ResetEvent, and makes a wait fail.
using EventHandle = void*;

// Returns null on failure. Initially not signalled. (Not "CreateEvent":
// windows.h makes that name a macro.)
EventHandle NewEvent(bool manualReset);
// A wait in progress keeps a closed event alive until it ends; closing does
// not end it.
void CloseEvent(EventHandle event);
// Releases the waits already waiting: a manual-reset event all of them (and
// stays signalled), an auto-reset event one of them (and stays clear, or, with
// none waiting, stays signalled until one wait is satisfied). A later reset
// cannot take a release back.
void SetEvent(EventHandle event);
void ResetEvent(EventHandle event);

constexpr int WaitFailed = -1;
constexpr int WaitTimedOut = -2;

// Waits until first (result 0) or second (result 1) is signalled; 0 wins when
// both are as the wait begins, and a wait released by a set reports the event
// that was set. Satisfying the wait clears an auto-reset event. A negative
// timeout waits forever, 0 only looks: WaitTimedOut when the time passed
// first. A wait that times out takes nothing: an auto-reset event set as it
// times out stays signalled for the next wait, and a wait that a set released
// reports that set, even when its time has run out since. Any other result is
// WaitFailed.
int WaitForEither(EventHandle first, EventHandle second, int timeoutMs = -1);
// Waits for one event; a negative timeout waits forever. Returns 0 when
// signalled, WaitTimedOut or WaitFailed.
int WaitFor(EventHandle event, int timeoutMs);

#if !defined(_WIN32)
// For tests: the number of waits now queued on the event (blocked in a wait
// that it may release). The kernel offers no such count.
int QueuedWaits(EventHandle event);
#endif

// Returns after at least milliseconds; 0 only yields the rest of the slice.
void SleepMilliseconds(int milliseconds);
// Returns after at least nanoseconds: as precisely as the system's timer
// allows on POSIX, in whole milliseconds rounded up on Windows (whose Sleep
// has no finer unit). 0 or less only yields the rest of the slice.
void SleepNanoseconds(std::int64_t nanoseconds);
// A steady clock, in nanoseconds from an arbitrary start: it never goes back
// and ignores changes of the wall clock.
std::int64_t SteadyNanoseconds();

// memcpy_s: copies count bytes when dest holds destSize bytes and neither
// pointer is null (a zero count always succeeds); returns 0 on success and a
// nonzero error code otherwise, with dest cleared when it is usable.
#if defined(_WIN32)
int CopyBytes(void* dest, std::size_t destSize, const void* src, std::size_t count);
#else
// Every transfer makes one or two: the copy is inline, the refusals are not.
int RefuseCopy(void* dest, std::size_t destSize, const void* src, std::size_t count);
inline int CopyBytes(void* dest, std::size_t destSize, const void* src, std::size_t count) {
    if (count != 0 && dest != nullptr && src != nullptr && destSize >= count) {
        std::memcpy(dest, src, count);
        return 0;
    }
    return RefuseCopy(dest, destSize, src, count);
}
#endif

}  // namespace Velmor::Capture::Internal::Platform

#endif  // BEXO_TAV_PLATFORM_H
