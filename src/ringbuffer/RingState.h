// The state of one ring that has no room in the exported class, whose layout
// is frozen: one RingState per TavRingBuffer, made by its constructor and
// freed with its storage. It is the home for every further piece of per-ring
// internal state. The ring reaches it in one load through its lock, which
// carries it as the lock's owner: no global lookup, no lock of its own.
#ifndef BEXO_TAV_RING_STATE_H
#define BEXO_TAV_RING_STATE_H

#include <TavRingBuffer.h>

#include <atomic>
#include <cstdint>

#include "../platform/Platform.h"

namespace Velmor::Capture::Internal {

// What became of the bytes of one ring, for TavGetStatus. Kept under the
// ring's lock by the operations that move bytes, so that a snapshot under
// the lock sees every stored byte counted exactly once: written == read +
// skipped + discarded + the lag still held or pending skip. 64-bit and never
// reset: at 32 bytes per millisecond a 32-bit count wraps within a day, and
// a long capture writes far faster than that.
struct RingTotals {
    std::int64_t written = 0;    // stored by Write
    std::int64_t read = 0;       // delivered as data by Read and Read2
    std::int64_t skipped = 0;    // overwritten unread, passed over by a read or a Reader start
    std::int64_t discarded = 0;  // still held at a Reader start, dropped unread
    std::int64_t truncated = 0;  // beyond the capacity in one Write, never stored
    std::int64_t silence = 0;    // zero bytes Read2 delivered instead of data
};

class RingState {
public:
    static RingState& Of(const TavRingBuffer& ring) {
        return *static_cast<RingState*>(Platform::LockOwner(ring._lock));
    }

    // Whether a call is still in progress on ring in a way that teardown
    // would break: a thread holds or waits for its lock, a Read2 is between
    // releasing the lock to wait and retaking it (it still uses the events
    // and will use the lock and the storage), a Read2 sleeps and will look at
    // the ring again when its time runs out, or a Write still sets the data
    // event after releasing the lock. A process that returns from main right
    // after the call that woke a Read2 destroys the ring in just such a
    // moment. Any thread; called as the ring is being destroyed.
    static bool InUse(TavRingBuffer& ring);

    // A snapshot of ring, all fields of this version, taken under its lock.
    // Never logs, never allocates.
    static void Snapshot(TavRingBuffer& ring, TavStatus& status);

    // Read2 with a time-out (negative: none) and a report of what it
    // delivered (info may be null). Read2.cpp.
    static int Read2(TavRingBuffer& ring, char* data, int bytes, int timeoutMs, TavReadInfo* info,
                     ILogger* logger);

    // Under the ring's lock.
    RingTotals totals;

    // Read2's no-Writer silence is paced against the steady clock: the time
    // (SteadyNanoseconds) at which the silence delivered so far is due.
    // Under the ring's lock. SilencePace.h.
    std::int64_t silenceDue = 0;
    bool silencePaced = false;  // silenceDue holds a time

    // Write's sets of the data event made after it released the lock:
    // counted under the lock, uncounted once the set is done.
    std::atomic<int> setsInFlight{0};
    // Read2 calls asleep that will take the lock again when they wake (a
    // time-out's last look): counted and uncounted under the lock.
    int sleepersToReturn = 0;
};

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_RING_STATE_H
