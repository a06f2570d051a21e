// A device that delivers audio in packets of its own size (WASAPI: one
// period, 10 ms) has them regrouped into the blocks a capture writes: every
// Write is one whole --block, as the Reader's reads are.
#ifndef TAVSTREAM_PACKET_BLOCKS_H
#define TAVSTREAM_PACKET_BLOCKS_H

#include <cstddef>
#include <vector>

#include "capture/DeviceWriter.h"

namespace Tavstream {

// The capture thread's only.
class PacketBlocks {
public:
    PacketBlocks(DeviceWriter& writer, std::size_t blockBytes);

    // Appends a packet's bytes, in the stream's sample type, and hands each
    // block they complete to the writer; `gapBefore` when the device lost
    // audio before this packet, which the block that holds it reports as an
    // overflow. False as soon as the writer says to end. What is left of an
    // unfinished block at the end is not written, as a device that stops
    // keeps what it has not delivered.
    bool Add(const char* data, std::size_t count, bool gapBefore);

private:
    DeviceWriter& _writer;
    std::vector<char> _block;
    std::size_t _filled = 0;
    bool _gap = false;
};

}  // namespace Tavstream

#endif  // TAVSTREAM_PACKET_BLOCKS_H
