// A device that delivers audio in packets of its own size (WASAPI: one
// period, 10 ms) has them regrouped into the blocks a capture writes: every
// Write is one whole --block, as the Reader's reads are.
#ifndef TAVSTREAM_PACKET_BLOCKS_H
#define TAVSTREAM_PACKET_BLOCKS_H

#include <cstddef>
#include <functional>
#include <vector>

namespace Tavstream {

// The capture thread's only.
class PacketBlocks {
public:
    // Takes a block, and whether the device lost audio before any of its
    // packets; false when the capture is to end (DeviceWriter::Deliver).
    using Deliver = std::function<bool(const char* block, std::size_t bytes, bool gap)>;

    PacketBlocks(Deliver deliver, std::size_t blockBytes);

    // Appends a packet's bytes, in the stream's sample type, and delivers
    // each block they complete; `gapBefore` when the device lost audio
    // before this packet, which the block that holds it reports. False as
    // soon as a delivery says to end. What is left of an unfinished block at
    // the end is not delivered, as a device that stops keeps what it has not
    // delivered.
    bool Add(const char* data, std::size_t count, bool gapBefore);

private:
    Deliver _deliver;
    std::vector<char> _block;
    std::size_t _filled = 0;
    bool _gap = false;
};

}  // namespace Tavstream

#endif  // TAVSTREAM_PACKET_BLOCKS_H
