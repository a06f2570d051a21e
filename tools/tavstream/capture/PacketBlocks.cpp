/*
 * Cuts packets of varying size into fixed-size blocks through one reused buffer, which is handed
 * to the delivery function each time it fills.
 */
#include "capture/PacketBlocks.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Tavstream {

PacketBlocks::PacketBlocks(Deliver deliver, std::size_t blockBytes)
    : _deliver(std::move(deliver)), _block(blockBytes) {}

bool PacketBlocks::Add(const char* data, std::size_t count, bool gapBefore) {
    _gap = _gap || gapBefore;
    while (count > 0) {
        const std::size_t taken = std::min(count, _block.size() - _filled);
        std::memcpy(_block.data() + _filled, data, taken);
        _filled += taken;
        data += taken;
        count -= taken;
        if (_filled == _block.size()) {
            // Both are reset before the delivery, so a gap is reported once, by the block that
            // takes the flagged packet's first byte.
            _filled = 0;
            const bool gap = _gap;
            _gap = false;
            if (!_deliver(_block.data(), _block.size(), gap)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace Tavstream
