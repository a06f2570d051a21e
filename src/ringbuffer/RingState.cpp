#include "RingState.h"

#include <cstring>

#include "CriticalSection.h"

namespace Velmor::Capture::Internal {

bool RingState::InUse(TavRingBuffer& ring) {
    if (!Platform::TryEnterUncontended(ring._lock)) {
        return true;
    }
    // Under the lock: no call can count itself meanwhile. Acquire, so that
    // a set uncounted just now is seen done.
    const bool busy =
        ring._pendingWaits > 0 || Of(ring).setsInFlight.load(std::memory_order_acquire) > 0;
    Platform::Leave(ring._lock);
    return busy;
}

void RingState::Snapshot(TavRingBuffer& ring, TavStatus& status) {
    std::memset(&status, 0, sizeof status);
    status.structSize = sizeof status;
    CriticalSection section(ring._lock);
    status.capacity = ring._capacity;
    status.streamWritten = ring._size;
    status.streamRead = ring._readPosition;
}

int RingState::Read2(TavRingBuffer& ring, char* data, int bytes, int, TavReadInfo* info,
                     ILogger* logger) {
    const int result = ring.Read2(data, bytes, logger);
    if (info != nullptr) {
        info->outcome = result == 0 ? TAV_READ_REFUSED : TAV_READ_DATA;
        info->dataBytes = result;
        info->silenceBytes = 0;
        info->skipped = 0;
        info->streamOffset = 0;
    }
    return result;
}

}  // namespace Velmor::Capture::Internal
