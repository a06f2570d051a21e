// The recursive lock's enter and leave for the lock guard, inline where the
// backend allows it. Every ring operation enters and leaves the lock once or
// more, so on Linux its uncontended paths are most of a small transfer's
// cost; a call into the platform layer for each would be a good share of it.
//
// On Windows these are the layer's Enter and Leave (a CRITICAL_SECTION). On
// Linux the lock is a 32-bit futex word: 0 free, 1 held, 2 held with a thread
// that may sleep on it. The holder's tag (its thread pointer) says who holds
// it, so that the holder enters again with no locked instruction; entering is
// a compare-and-swap of 0 to 1, leaving one of 1 to 0. Anything else (a
// thread to wait for, a sleeper to wake) is out of line in PosixPlatform.cpp,
// the spin-then-sleep and the futex calls among it.
#ifndef BEXO_TAV_RECURSIVE_LOCK_H
#define BEXO_TAV_RECURSIVE_LOCK_H

#include "Platform.h"

#if !defined(_WIN32)
#include <pthread.h>

#include <atomic>
#include <cstdint>
#endif

namespace Velmor::Capture::Internal::Platform {

#if defined(_WIN32)

inline void EnterInline(RecursiveLock* lock) { Enter(lock); }
inline void LeaveInline(RecursiveLock* lock) { Leave(lock); }

#else

constexpr std::uint32_t LockFree = 0;
constexpr std::uint32_t LockHeld = 1;
constexpr std::uint32_t LockHeldSleeper = 2;  // its leave must wake a sleeper

class RecursiveLock {
public:
    // The futex word: LockFree, LockHeld or LockHeldSleeper.
    std::atomic<std::uint32_t> word{LockFree};
    // The holder's tag, null while free. Only the holder writes it, its own
    // tag on entering and null before it leaves, so a thread that reads its
    // own tag here (relaxed) holds the lock, and one that does not, does not.
    std::atomic<void*> holder{nullptr};
    // The holder's entries; only the holder reads or writes it.
    std::uint32_t entries = 0;
    // Threads in the contended half: those that failed their first try and
    // wait to enter, and a leaver until its wake-up of a sleeper is done.
    // While it is not zero TryEnterUncontended fails, and so teardown leaves
    // the lock alone.
    std::atomic<int> waiting{0};
    void* owner = nullptr;  // the creator's, for LockOwner
};

// What tells threads apart, in one instruction where there is a thread
// pointer: it is unique among live threads, as pthread_self() is.
inline void* ThreadTag() {
#if defined(__x86_64__) || defined(__aarch64__)
    return __builtin_thread_pointer();
#else
    return reinterpret_cast<void*>(pthread_self());
#endif
}

// Out of line, in PosixPlatform.cpp. EnterContended returns once the word is
// taken (the caller then sets the tag); LeaveContended releases a word that
// a sleeper has marked and wakes it.
void EnterContended(RecursiveLock* lock);
void LeaveContended(RecursiveLock* lock);

inline void EnterInline(RecursiveLock* lock) {
    void* const self = ThreadTag();
    if (lock->holder.load(std::memory_order_relaxed) == self) {
        ++lock->entries;
        return;
    }
    std::uint32_t expected = LockFree;
    if (!lock->word.compare_exchange_strong(expected, LockHeld, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
        EnterContended(lock);
    }
    lock->holder.store(self, std::memory_order_relaxed);
    lock->entries = 1;
}

// A compare-and-swap, not an exchange: one that finds a sleeper's mark has
// not released the lock yet, so that LeaveContended can count itself before
// it does. After the release the leaver never touches the lock again, but in
// LeaveContended while it is counted: teardown may free the lock as soon as
// nobody holds it and nobody is counted.
inline void LeaveInline(RecursiveLock* lock) {
    if (--lock->entries != 0) {
        return;
    }
    lock->holder.store(nullptr, std::memory_order_relaxed);
    std::uint32_t expected = LockHeld;
    if (!lock->word.compare_exchange_strong(expected, LockFree, std::memory_order_release,
                                            std::memory_order_relaxed)) {
        LeaveContended(lock);
    }
}

#endif

}  // namespace Velmor::Capture::Internal::Platform

#endif  // BEXO_TAV_RECURSIVE_LOCK_H
