// Platform services over pthreads, Linux futexes and the C++ standard library.
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "Platform.h"
#include "RecursiveLock.h"

namespace Velmor::Capture::Internal::Platform {

RecursiveLock* CreateRecursiveLock(void* owner) {
    auto* lock = new RecursiveLock;
    lock->owner = owner;
    return lock;
}

void* LockOwner(RecursiveLock* lock) { return lock->owner; }

void DestroyRecursiveLock(RecursiveLock* lock) { delete lock; }

namespace {

// Tells the CPU that this is a spin-wait loop, so that it spends less power
// and leaves more to the other hardware thread of its core.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield");
#endif
}

// The word is private to the process. A wait returns at once when the word
// no longer holds expected, and may return for nothing (a signal, say): the
// caller looks again either way.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
            nullptr, nullptr, 0);
}

void FutexWakeOne(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
            nullptr, 0);
}

}  // namespace

// The other side holds the lock for one copy (and its logger's call, if it
// has one): a short spin, some tens of microseconds at most, usually outlasts
// it and spares both threads a sleep and a wake-up, which cost several
// microseconds each. Only then does the thread mark the word and sleep on it.
// A thread that enters from the sleeping half leaves the mark in place, since
// other threads may sleep too: the leave after it then wakes one, perhaps for
// nothing. A spinner that enters with 1 may erase the mark while a sleeper is
// being woken; that sleeper puts it back before it sleeps again.
void EnterContended(RecursiveLock* lock) {
    lock->waiting.fetch_add(1);
    constexpr int kSpins = 1000;
    bool entered = false;
    for (int spin = 1; spin < kSpins && !entered; ++spin) {
        CpuRelax();
        std::uint32_t expected = LockFree;
        entered = lock->word.load(std::memory_order_relaxed) == LockFree &&
                  lock->word.compare_exchange_strong(expected, LockHeld);
    }
    if (!entered) {
        while (lock->word.exchange(LockHeldSleeper) != LockFree) {
            FutexWait(lock->word, LockHeldSleeper);
        }
    }
    // Entered: the word is not free, so teardown still cannot take the lock.
    lock->waiting.fetch_sub(1);
}

// The wake-up comes after the release, when another thread may already have
// entered, left and let teardown free the lock; so the leaver counts itself
// first, under the lock, and teardown (TryEnterUncontended) leaves the lock
// alone until the count is undone, the leaver's last touch of the lock.
void LeaveContended(RecursiveLock* lock) {
    lock->waiting.fetch_add(1);
    lock->word.exchange(LockFree);
    FutexWakeOne(lock->word);
    lock->waiting.fetch_sub(1);
}

void Enter(RecursiveLock* lock) { EnterInline(lock); }

void Leave(RecursiveLock* lock) { LeaveInline(lock); }

// Also enters again a lock that the calling thread holds, as a recursive
// lock's try does.
bool TryEnterUncontended(RecursiveLock* lock) {
    if (lock->waiting.load() != 0) {
        return false;
    }
    void* const self = ThreadTag();
    if (lock->holder.load(std::memory_order_relaxed) == self) {
        ++lock->entries;
    } else {
        std::uint32_t expected = LockFree;
        if (!lock->word.compare_exchange_strong(expected, LockHeld)) {
            return false;
        }
        lock->holder.store(self, std::memory_order_relaxed);
        lock->entries = 1;
    }
    // A waiter that counted itself after the first look.
    if (lock->waiting.load() != 0) {
        LeaveInline(lock);
        return false;
    }
    return true;
}

namespace {

// Events with the kernel's semantics: a set releases the waits already
// waiting, and nothing done later (a reset, another wait, a close) can take
// that release back. So a wait does not sleep on a flag that it tests again
// when it wakes, since a reset in between would undo the set: it queues a
// record of its own on each event it waits for, and SetEvent hands the release
// to that record, naming the event that released it.

struct Event;
struct Waiter;

// A wait's place in the queue of one of its events.
struct WaitLink {
    Waiter* waiter = nullptr;
    Event* event = nullptr;
    int index = 0;  // the event's position in the wait's list: what the wait reports
    WaitLink* previous = nullptr;
    WaitLink* next = nullptr;
};

constexpr int NotReleased = -1;

// One thread's wait, on its own stack. Each waiter has its own condition
// variable, notified only once it is released; none is shared, so none has to
// be destroyed while a thread still sleeps on it (at exit, say).
struct Waiter {
    std::condition_variable wake;
    int releasedBy = NotReleased;
    int count = 0;
    WaitLink links[2];  // a wait is for one event or for either of two
};

struct Event {
    explicit Event(bool manualReset) : manualReset(manualReset) {}

    const bool manualReset;
    // Written only under the events' mutex. An atomic, so that SetEvent and
    // ResetEvent may read it without the mutex to skip a change that would
    // change nothing.
    std::atomic<bool> signalled{false};
    // The handle and every wait in progress each hold one, as with a kernel
    // object: an event closed while a thread waits on it lives until that
    // wait ends.
    int references = 1;
    // Waits queued here, oldest first; never any while the event is
    // signalled, since a wait that finds it signalled is satisfied at once.
    WaitLink* first = nullptr;
    WaitLink* last = nullptr;
};

// One mutex guards every event, so that a wait for either of two events tests
// both and queues on both atomically. Built in static storage on first use and
// never destroyed, on purpose: a process may exit while a thread waits, and
// the static destructors that then run (the ring buffer's among them) still
// close events. (Static storage rather than the heap, so that unloading the
// library leaves nothing behind.)
std::mutex& EventMutex() {
    alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
    static std::mutex* const mutex = new (storage) std::mutex;
    return *mutex;
}

Event* AsEvent(EventHandle handle) { return static_cast<Event*>(handle); }

void Enqueue(WaitLink& link) {
    Event* event = link.event;
    link.previous = event->last;
    link.next = nullptr;
    (event->last != nullptr ? event->last->next : event->first) = &link;
    event->last = &link;
}

void Unlink(WaitLink& link) {
    Event* event = link.event;
    (link.previous != nullptr ? link.previous->next : event->first) = link.next;
    (link.next != nullptr ? link.next->previous : event->last) = link.previous;
    link.previous = nullptr;
    link.next = nullptr;
}

// Under the mutex. The waiter leaves every queue it is in, so no later set
// releases it twice, and is notified while the mutex is still held: it cannot
// return (and take its condition variable with it) before the notify is done.
void Release(Waiter& waiter, int index) {
    waiter.releasedBy = index;
    for (int i = 0; i < waiter.count; ++i) {
        Unlink(waiter.links[i]);
    }
    waiter.wake.notify_one();
}

// Under the mutex.
void DropReference(Event* event) {
    if (--event->references == 0) {
        delete event;
    }
}

// Waits for any of count events (index 0 wins when several are signalled at
// the start); a negative timeout waits forever.
int WaitForAny(Event* const* events, int count, int timeoutMs) {
    std::unique_lock<std::mutex> guard(EventMutex());
    for (int index = 0; index < count; ++index) {
        if (events[index]->signalled.load()) {
            if (!events[index]->manualReset) {
                events[index]->signalled.store(false);
            }
            return index;
        }
    }
    if (timeoutMs == 0) {
        return WaitTimedOut;
    }

    Waiter waiter;
    waiter.count = count;
    for (int index = 0; index < count; ++index) {
        WaitLink& link = waiter.links[index];
        link.waiter = &waiter;
        link.event = events[index];
        link.index = index;
        Enqueue(link);
        ++events[index]->references;
    }
    // Only SetEvent ends the wait, by setting releasedBy; any other wake-up
    // of the condition variable is spurious.
    if (timeoutMs < 0) {
        waiter.wake.wait(guard, [&] { return waiter.releasedBy != NotReleased; });
    } else if (!waiter.wake.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                     [&] { return waiter.releasedBy != NotReleased; })) {
        // Timed out unreleased: a set after this point finds no waiter.
        for (int index = 0; index < count; ++index) {
            Unlink(waiter.links[index]);
        }
    }
    for (int index = 0; index < count; ++index) {
        DropReference(events[index]);
    }
    return waiter.releasedBy != NotReleased ? waiter.releasedBy : WaitTimedOut;
}

}  // namespace

EventHandle NewEvent(bool manualReset) { return new (std::nothrow) Event(manualReset); }

void CloseEvent(EventHandle handle) {
    Event* event = AsEvent(handle);
    if (event == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(EventMutex());
    DropReference(event);
}

void SetEvent(EventHandle handle) {
    Event* event = AsEvent(handle);
    if (event == nullptr) {
        return;
    }
    // Setting a signalled event changes nothing, as on Windows. The flag
    // changes only under the mutex and a signalled event has no waiter queued,
    // so the moment this load sees it set is a moment when this set is a no-op.
    if (event->signalled.load()) {
        return;
    }
    std::lock_guard<std::mutex> guard(EventMutex());
    if (event->manualReset) {
        while (event->first != nullptr) {
            Release(*event->first->waiter, event->first->index);
        }
        event->signalled.store(true);
    } else if (event->first != nullptr) {
        // An auto-reset event releases one waiter and stays clear.
        Release(*event->first->waiter, event->first->index);
    } else {
        event->signalled.store(true);
    }
}

void ResetEvent(EventHandle handle) {
    Event* event = AsEvent(handle);
    if (event == nullptr) {
        return;
    }
    // The mirror of SetEvent's shortcut: resetting a clear event changes
    // nothing. A reset never touches queued waits; those it finds were not
    // released, and those released already are no longer queued.
    if (!event->signalled.load()) {
        return;
    }
    std::lock_guard<std::mutex> guard(EventMutex());
    event->signalled.store(false);
}

int WaitForEither(EventHandle firstHandle, EventHandle secondHandle, int timeoutMs) {
    Event* const events[2] = {AsEvent(firstHandle), AsEvent(secondHandle)};
    if (events[0] == nullptr || events[1] == nullptr) {
        return WaitFailed;
    }
    return WaitForAny(events, 2, timeoutMs);
}

int WaitFor(EventHandle handle, int timeoutMs) {
    Event* const events[1] = {AsEvent(handle)};
    if (events[0] == nullptr) {
        return WaitFailed;
    }
    return WaitForAny(events, 1, timeoutMs);
}

int QueuedWaits(EventHandle handle) {
    Event* event = AsEvent(handle);
    if (event == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(EventMutex());
    int count = 0;
    for (const WaitLink* link = event->first; link != nullptr; link = link->next) {
        ++count;
    }
    return count;
}

void SleepMilliseconds(int milliseconds) {
    if (milliseconds <= 0) {
        sched_yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SleepNanoseconds(std::int64_t nanoseconds) {
    if (nanoseconds <= 0) {
        sched_yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
}

std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CopyBytes' every case but a copy made.
int RefuseCopy(void* dest, std::size_t destSize, const void* src, std::size_t count) {
    if (count == 0) {
        return 0;
    }
    if (dest == nullptr) {
        return EINVAL;
    }
    if (src == nullptr || destSize < count) {
        std::memset(dest, 0, destSize);
        return src == nullptr ? EINVAL : ERANGE;
    }
    std::memcpy(dest, src, count);
    return 0;
}

}  // namespace Velmor::Capture::Internal::Platform
