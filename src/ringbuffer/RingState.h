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

// What became of the bytes of one ring, for TavGetStatus, kept so that the
// transfers' common paths pay nothing for it: the written and consumed
// totals are the ring's own _size and _readPosition plus what they held at
// each reset, and only the rare events (an overrun repair, a Reader start,
// a Write beyond the capacity, silence) count here. All under the ring's
// lock, so that a snapshot sees every stored byte counted exactly once.
// 64-bit and never reset: at 32 bytes per millisecond a 32-bit count wraps
// within a day, and a long capture writes far faster than that.
struct RingCounts {
    std::int64_t writtenBefore = 0;   // _size at each reset, summed
    std::int64_t consumedBefore = 0;  // _readPosition at each reset, summed
    std::int64_t readSkips = 0;       // overwritten unread, passed over by a read's repair
    std::int64_t startSkips = 0;      // overwritten unread, dropped by a Reader start
    std::int64_t discarded = 0;       // still held at a Reader start, dropped unread
    std::int64_t truncated = 0;       // beyond the capacity in one Write, never stored
    std::int64_t silence = 0;         // zero bytes Read2 delivered instead of data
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
    // One Read2 call and its steps (Read2.cpp): a member, so that the steps
    // reach the ring's fields as Read2 does.
    struct Read2Call;

    // A Reader start (or the storage's creation) resets the ring's
    // counters: what they held is folded into the counts first. Under the
    // ring's lock.
    static void CountReset(TavRingBuffer& ring);
    // An overrun repair passed over skipped bytes. Under the ring's lock.
    static void CountSkip(const TavRingBuffer& ring, std::int64_t skipped) {
        Of(ring).counts.readSkips += skipped;
    }

    static std::int64_t ReadPosition(const TavRingBuffer& ring) { return ring._readPosition; }

    // Under the ring's lock.
    RingCounts counts;

    // Read2's no-Writer silence is paced against the steady clock: the time
    // (SteadyNanoseconds) at which the silence delivered so far is due, and
    // the read position then, so that a read since (data, or a skip) shows
    // that the run of silence ended. Under the ring's lock. SilencePace.h.
    std::int64_t silenceDue = 0;
    std::int64_t silenceReadPosition = 0;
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
