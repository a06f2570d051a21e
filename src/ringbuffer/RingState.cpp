#include "RingState.h"

#include <cstring>

#include "CriticalSection.h"
#include "ReadSteps.h"
#include "WakeUps.h"

namespace Velmor::Capture::Internal {

bool RingState::InUse(TavRingBuffer& ring) {
    if (!Platform::TryEnterUncontended(ring._lock)) {
        return true;
    }
    // Under the lock: no call can count itself meanwhile. Acquire, so that
    // a set uncounted just now is seen done.
    const RingState& state = Of(ring);
    const bool busy = WakeUps(ring).AnyWaiting() || state.sleepersToReturn > 0 ||
                      state.setsInFlight.load(std::memory_order_acquire) > 0;
    Platform::Leave(ring._lock);
    return busy;
}

void RingState::CountReset(TavRingBuffer& ring) {
    RingState& state = Of(ring);
    RingCounts& counts = state.counts;
    // What the storage still holds is discarded; what was overwritten
    // before any read passed over it is skipped.
    const std::int64_t held = HeldBytes(ring._size, ring._capacity, ring._readPosition);
    counts.discarded += held;
    counts.startSkips += ring._size - ring._readPosition - held;
    counts.writtenBefore += ring._size;
    counts.consumedBefore += ring._readPosition;
    // A new stream: the next silence sleeps its whole count.
    state.silencePaced = false;
}

void RingState::Snapshot(TavRingBuffer& ring, TavStatus& status) {
    std::memset(&status, 0, sizeof status);
    status.structSize = sizeof status;
    const RingState& state = Of(ring);
    CriticalSection section(ring._lock);
    status.flags = (ring._readerInitialized ? TAV_STATUS_READER_STARTED : 0u) |
                   (ring._writerInitialized ? TAV_STATUS_WRITER_STARTED : 0u) |
                   (ring._buffer != nullptr ? TAV_STATUS_STORAGE : 0u) |
                   (ring._notifyEvent != nullptr ? TAV_STATUS_NOTIFY_EVENT : 0u) |
                   (WakeUps(ring).AnyWaiting() ? TAV_STATUS_READ2_WAITING : 0u);
    status.capacity = ring._capacity;
    // As the next read will see it once it has repaired an overrun.
    const std::int64_t held = HeldBytes(ring._size, ring._capacity, ring._readPosition);
    status.buffered = static_cast<std::int32_t>(held);
    status.streamWritten = ring._size;
    status.streamRead = ring._size - held;
    status.pendingSkip = ring._size - ring._readPosition - held;
    const RingCounts& counts = state.counts;
    status.totalWritten = counts.writtenBefore + ring._size;
    status.totalRead = counts.consumedBefore + ring._readPosition - counts.readSkips;
    status.totalSkipped = counts.readSkips + counts.startSkips;
    status.totalDiscarded = counts.discarded;
    status.totalTruncated = counts.truncated;
    status.totalSilence = counts.silence;
}

}  // namespace Velmor::Capture::Internal
