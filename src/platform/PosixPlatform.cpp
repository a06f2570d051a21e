// Platform services over pthreads and the C++ standard library.
#include <pthread.h>
#include <sched.h>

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

void Enter(RecursiveLock* lock) { pthread_mutex_lock(&lock->mutex); }

void Leave(RecursiveLock* lock) { pthread_mutex_unlock(&lock->mutex); }

namespace {

// All events share one mutex and one condition variable, so that a thread can
// wait for either of two events atomically: it tests both flags and sleeps
// under the same mutex that every SetEvent takes. Events are few and rarely
// waited on by more than one thread, so the shared wake-ups cost little.
std::mutex eventMutex;
std::condition_variable eventSignalled;

struct Event {
    bool manualReset;
    bool signalled;
    int waiters;  // threads asleep on this event; SetEvent wakes only when > 0
};

Event* AsEvent(EventHandle handle) { return static_cast<Event*>(handle); }

// Takes the signal of a satisfied wait: an auto-reset event is cleared by it.
void Consume(Event* event) {
    if (!event->manualReset) {
        event->signalled = false;
    }
}

}  // namespace

EventHandle NewEvent(bool manualReset) { return new (std::nothrow) Event{manualReset, false, 0}; }

void CloseEvent(EventHandle event) { delete AsEvent(event); }

void SetEvent(EventHandle handle) {
    Event* event = AsEvent(handle);
    if (event == nullptr) {
        return;
    }
    bool wake;
    {
        std::lock_guard<std::mutex> guard(eventMutex);
        event->signalled = true;
        wake = event->waiters > 0;
    }
    if (wake) {
        eventSignalled.notify_all();
    }
}

void ResetEvent(EventHandle handle) {
    Event* event = AsEvent(handle);
    if (event == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(eventMutex);
    event->signalled = false;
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
    const auto isSignalled = [event] { return event->signalled; };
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
