#include <TavRingBuffer.h>

namespace Velmor::Capture::Internal {

// A function-local static: built by the first caller from any thread (the
// language makes later arrivals wait for it), destroyed with the module's
// other statics when the library is unloaded.
IRingBuffer& TavRingBuffer::Instance() {
    static TavRingBuffer instance;
    return instance;
}

}  // namespace Velmor::Capture::Internal
