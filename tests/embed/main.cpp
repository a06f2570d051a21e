// The embedding host: one block through the ring. It has an unused
// parameter, so it would fail to build if the library's -Wall -Wextra
// -Werror reached it.
#include <TavRingBuffer.h>

#include <cstring>

namespace {

int Transfer(int unused) {
    using Velmor::Capture::Internal::TavRingBuffer;
    TavRingBuffer ring;
    if (!ring.Initialize(nullptr, true, nullptr) || !ring.Initialize(nullptr, false, nullptr)) {
        return 1;
    }
    const char sent[] = "one block";
    char received[sizeof sent] = {};
    if (ring.Write(sent, sizeof sent) != static_cast<int>(sizeof sent) ||
        ring.Read(received, sizeof received, nullptr) != static_cast<int>(sizeof received)) {
        return 1;
    }
    return std::memcmp(sent, received, sizeof sent) == 0 ? 0 : 1;
}

}  // namespace

int main() { return Transfer(0); }
