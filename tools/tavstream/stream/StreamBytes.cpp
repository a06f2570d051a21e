#include "stream/StreamBytes.h"

#include <TavRingBuffer.h>

#include <algorithm>
#include <cstring>

namespace Tavstream {

namespace {

using Velmor::Capture::Internal::RingBufferCapacity;

// Room beyond the ring for what a device delivers between a Read and the
// check of what it returned: far more than any device delivers meanwhile.
constexpr std::size_t DeviceMargin = std::size_t{2} << 20;

}  // namespace

StreamBytes::StreamBytes(std::int64_t limit, std::size_t window)
    : _limit(limit), _window(window), _ring(new char[window]) {}

std::size_t StreamBytes::WindowFor(int block) {
    return static_cast<std::size_t>(RingBufferCapacity) + 4 * static_cast<std::size_t>(block) +
           DeviceMargin;
}

std::size_t StreamBytes::Append(const char* data, std::size_t count) {
    std::int64_t size = _size.load(std::memory_order_relaxed);
    count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), _limit - size));
    for (std::size_t done = 0; done < count;) {
        const auto at = static_cast<std::size_t>(size % static_cast<std::int64_t>(_window));
        const std::size_t piece = std::min(count - done, _window - at);
        std::memcpy(_ring.get() + at, data + done, piece);
        done += piece;
        size += static_cast<std::int64_t>(piece);
    }
    _size.store(size, std::memory_order_release);
    return count;
}

void StreamBytes::Finish() { _finalSize.store(Size(), std::memory_order_release); }

std::int64_t StreamBytes::FirstMismatch(std::int64_t offset, const char* data,
                                        std::size_t count) const {
    if (!Kept(offset)) {
        return NotKept;
    }
    std::int64_t mismatch = -1;
    for (std::size_t done = 0; done < count && mismatch < 0;) {
        const std::int64_t position = offset + static_cast<std::int64_t>(done);
        const auto at = static_cast<std::size_t>(position % static_cast<std::int64_t>(_window));
        const std::size_t piece = std::min(count - done, _window - at);
        const char* expected = _ring.get() + at;
        if (std::memcmp(expected, data + done, piece) != 0) {
            for (std::size_t i = 0; i < piece; ++i) {
                if (expected[i] != data[done + i]) {
                    mismatch = position + static_cast<std::int64_t>(i);
                    break;
                }
            }
        }
        done += piece;
    }
    // A Writer that does not wait may have written over the range while it
    // was compared: the comparison then says nothing.
    return Kept(offset) ? mismatch : NotKept;
}

}  // namespace Tavstream
