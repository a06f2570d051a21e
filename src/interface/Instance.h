// The process's one ring, for the exports.
#ifndef BEXO_TAV_INSTANCE_H
#define BEXO_TAV_INSTANCE_H

#include <TavRingBuffer.h>

#include <atomic>

namespace Velmor::Capture::Internal {

// Published once the object is whole (Instance.cpp). Release and acquire: a
// reader that sees the pointer sees the constructed object.
extern std::atomic<TavRingBuffer*> builtRing;

// Builds the object on the first call (Instance.cpp).
TavRingBuffer& BuildRing();

// The object Instance returns, built on first use, for the library's own
// callers: they reach it as the TavRingBuffer it is, with no virtual call,
// and once it is built in one load.
inline TavRingBuffer& TheRing() {
    if (TavRingBuffer* ring = builtRing.load(std::memory_order_acquire)) {
        return *ring;
    }
    return BuildRing();
}

// The object Instance built, or null while no call has built it yet. Never
// builds it.
inline TavRingBuffer* BuiltInstance() { return builtRing.load(std::memory_order_acquire); }

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_INSTANCE_H
