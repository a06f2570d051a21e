#include <TavRingBuffer.h>

#include <atomic>
#include <new>

#include "../ringbuffer/RingState.h"
#include "Instance.h"

namespace Velmor::Capture::Internal {

// Also tells TavGetStatus whether the object exists, without building it.
std::atomic<TavRingBuffer*> builtRing{nullptr};

namespace {

// The one object, built in place on first use and destroyed with the
// module's other statics when the library is unloaded, unless a call is
// still in progress then: a process that returns from main right after the
// call that woke a Read2, or while its other threads still call, unloads the
// library under them. The object is then left whole, storage, lock and all,
// to the operating system, so that those calls never meet a destroyed
// object.
class Singleton {
public:
    Singleton() { builtRing.store(new (_storage) TavRingBuffer, std::memory_order_release); }
    ~Singleton() {
        if (!RingState::InUse(Ring())) {
            builtRing.store(nullptr, std::memory_order_release);
            Ring().~TavRingBuffer();
        }
    }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    TavRingBuffer& Ring() { return *std::launder(reinterpret_cast<TavRingBuffer*>(_storage)); }

private:
    alignas(TavRingBuffer) unsigned char _storage[sizeof(TavRingBuffer)];
};

}  // namespace

// A function-local static: built by the first caller from any thread (the
// language makes later arrivals wait for it).
TavRingBuffer& BuildRing() {
    static Singleton instance;
    return instance.Ring();
}

IRingBuffer& TavRingBuffer::Instance() { return TheRing(); }

}  // namespace Velmor::Capture::Internal
