// The state of one ring that has no room in the exported class, whose layout
// is frozen: one RingState per TavRingBuffer, made by its constructor and
// freed with its storage. It is the home for every further piece of per-ring
// internal state (the 64-bit totals of what was written, read and skipped,
// for one). The ring reaches it in one load through its lock, which carries
// it as the lock's owner: no global lookup, no lock of its own.
#ifndef BEXO_TAV_RING_STATE_H
#define BEXO_TAV_RING_STATE_H

#include <TavRingBuffer.h>

#include <atomic>

#include "../platform/Platform.h"

namespace Velmor::Capture::Internal {

class RingState {
public:
    static RingState& Of(const TavRingBuffer& ring) {
        return *static_cast<RingState*>(Platform::LockOwner(ring._lock));
    }

    // Whether a call is still in progress on ring in a way that teardown
    // would break: a thread holds or waits for its lock, a Read2 is between
    // releasing the lock to wait and retaking it (it still uses the events
    // and will use the lock and the storage), or a Write still sets the
    // data event after releasing the lock. A process that returns from main
    // right after the call that woke a Read2 destroys the ring in just such a
    // moment. Any thread; called as the ring is being destroyed.
    static bool InUse(TavRingBuffer& ring);

    // Write's sets of the data event made after it released the lock:
    // counted under the lock, uncounted once the set is done.
    std::atomic<int> setsInFlight{0};
};

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_RING_STATE_H
