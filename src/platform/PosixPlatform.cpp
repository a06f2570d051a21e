// Platform services over pthreads and the C++ standard library.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "Platform.h"

namespace Velmor::Capture::Internal::Platform {

class RecursiveLock {
public:
    pthread_mutex_t mutex;
};

RecursiveLock* CreateRecursiveLock() {
    auto* lock = new RecursiveLock;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&lock->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return lock;
}

void DestroyRecursiveLock(RecursiveLock* lock) {
    pthread_mutex_destroy(&lock->mutex);
    delete lock;
}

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

}  // namespace

// The other side holds the lock for one copy (and its logger's call, if it
// has one): a short spin, some tens of microseconds at most, usually outlasts
// it and spares both threads a sleep and a wake-up, which cost several
// microseconds each. Only then does the thread sleep on the mutex.
void Enter(RecursiveLock* lock) {
    constexpr int kSpins = 1000;
    for (int spin = 0; spin < kSpins; ++spin) {
        if (pthread_mutex_trylock(&lock->mutex) == 0) {
            return;
        }
        CpuRelax();
    }
    pthread_mutex_lock(&lock->mutex);
}

void Leave(RecursiveLock* lock) { pthread_mutex_unlock(&lock->mutex); }

namespace {

// All events share one mutex and one condition variable, so that a thread can
// wait for either of two events atomically: it tests both flags and sleeps
// under that mutex. Events are few and rarely waited on by more than one
// thread, so the shared wake-ups cost little.
std::mutex eventMutex;
std::condition_variable eventSignalled;

// The flag and the count of sleepers are atomics so that SetEvent, called on
// every Write, skips the mutex when nobody waits. Every change of the flag is
// a sequentially consistent exchange, so changes are ordered and each one
// sees all that came before it, as under a lock. A waiter counts itself, then
// tests the flag; SetEvent sets the flag, then reads the count: one of the
// two sees the other, so either the waiter does not sleep or SetEvent wakes it.
struct Event {
    explicit Event(bool manualReset) : manualReset(manualReset), signalled(false), waiters(0) {}

    const bool manualReset;
    std::atomic<bool> signalled;
    std::atomic<int> waiters;  // threads in a wait on this event, under eventMutex
};

Event* AsEvent(EventHandle handle) { return static_cast<Event*>(handle); }

// Takes the signal of a satisfied wait: an auto-reset event is cleared by it.
void Consume(Event* event) {
    if (!event->manualReset) {
        event->signalled.exchange(false);
    }
}

}  // namespace

EventHandle NewEvent(bool manualReset) { return new (std::nothrow) Event(manualReset); }

void CloseEvent(EventHandle event) { delete AsEvent(event); }

void SetEvent(EventHandle handle) {
    Event* event = AsEvent(handle);
    if (event == nullptr) {
        return;
    }
    // Setting a signalled event changes nothing, as on Windows: whoever set
    // it saw, or was seen by, every waiter, so nobody can sleep through it.
    // The Writer sets the data event on every Write, mostly while it is still
    // set, so this skips the exchange in the common case.
    if (event->signalled.load()) {
        return;
    }
    event->signalled.exchange(true);
    if (event->waiters.load() == 0) {
        return;
    }
    // A waiter that has counted itself holds the mutex until it sleeps:
    // taking the mutex once makes sure it is asleep, so the notify reaches it.
    { std::lock_guard<std::mutex> guard(eventMutex); }
    eventSignalled.notify_all();
}

void ResetEvent(EventHandle handle) {
    Event* event = AsEvent(handle);
    if (event == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(eventMutex);
    event->signalled.exchange(false);
}

int WaitForEither(EventHandle firstHandle, EventHandle secondHandle) {
    Event* first = AsEvent(firstHandle);
    Event* second = AsEvent(secondHandle);
    if (first == nullptr || second == nullptr) {
        return WaitFailed;
    }
    std::unique_lock<std::mutex> guard(eventMutex);
    ++first->waiters;
    ++second->waiters;
    eventSignalled.wait(guard, [&] { return first->signalled || second->signalled; });
    --first->waiters;
    --second->waiters;
    Event* winner = first->signalled ? first : second;
    Consume(winner);
    return winner == first ? 0 : 1;
}

int WaitFor(EventHandle handle, int timeoutMs) {
    Event* event = AsEvent(handle);
    if (event == nullptr) {
        return WaitFailed;
    }
    std::unique_lock<std::mutex> guard(eventMutex);
    ++event->waiters;
    const auto isSignalled = [event] { return event->signalled.load(); };
    bool signalled;
    if (timeoutMs < 0) {
        eventSignalled.wait(guard, isSignalled);
        signalled = true;
    } else {
        signalled =
            eventSignalled.wait_for(guard, std::chrono::milliseconds(timeoutMs), isSignalled);
    }
    --event->waiters;
    if (!signalled) {
        return WaitTimedOut;
    }
    Consume(event);
    return 0;
}

void SleepMilliseconds(int milliseconds) {
    if (milliseconds <= 0) {
        sched_yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int CopyBytes(void* dest, std::size_t destSize, const void* src, std::size_t count) {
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
