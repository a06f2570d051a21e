#include "RingState.h"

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

}  // namespace Velmor::Capture::Internal
