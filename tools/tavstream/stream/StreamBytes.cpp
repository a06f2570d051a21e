#include "stream/StreamBytes.h"

#include <algorithm>
#include <cstring>

namespace Tavstream {

StreamBytes::StreamBytes(const std::vector<char>& whole)
    : _whole(whole.data()), _limit(whole.size()) {
    _size.store(static_cast<std::int64_t>(whole.size()));
    _finalSize.store(static_cast<std::int64_t>(whole.size()));
}

StreamBytes::StreamBytes(std::size_t limit)
    : _limit(limit), _chunks((limit + ChunkBytes - 1) / ChunkBytes) {}

std::size_t StreamBytes::Append(const char* data, std::size_t count) {
    auto size = static_cast<std::size_t>(_size.load(std::memory_order_relaxed));
    count = std::min(count, _limit - size);
    for (std::size_t done = 0; done < count;) {
        const std::size_t chunk = size / ChunkBytes;
        const std::size_t offset = size % ChunkBytes;
        if (!_chunks[chunk]) {
            // One allocation per mebibyte delivered, left uninitialised.
            _chunks[chunk].reset(new char[ChunkBytes]);
        }
        const std::size_t piece = std::min(count - done, ChunkBytes - offset);
        std::memcpy(_chunks[chunk].get() + offset, data + done, piece);
        done += piece;
        size += piece;
    }
    _size.store(static_cast<std::int64_t>(size), std::memory_order_release);
    return count;
}

void StreamBytes::Finish() { _finalSize.store(Size(), std::memory_order_release); }

const char* StreamBytes::At(std::int64_t offset, std::size_t& contiguous) const {
    const auto at = static_cast<std::size_t>(offset);
    if (_whole != nullptr) {
        contiguous = _limit - at;
        return _whole + at;
    }
    contiguous = ChunkBytes - at % ChunkBytes;
    return _chunks[at / ChunkBytes].get() + at % ChunkBytes;
}

std::int64_t StreamBytes::FirstMismatch(std::int64_t offset, const char* data,
                                        std::size_t count) const {
    for (std::size_t done = 0; done < count;) {
        std::size_t contiguous = 0;
        const char* expected = At(offset + static_cast<std::int64_t>(done), contiguous);
        const std::size_t piece = std::min(count - done, contiguous);
        if (std::memcmp(expected, data + done, piece) != 0) {
            for (std::size_t i = 0; i < piece; ++i) {
                if (expected[i] != data[done + i]) {
                    return offset + static_cast<std::int64_t>(done + i);
                }
            }
        }
        done += piece;
    }
    return -1;
}

}  // namespace Tavstream
