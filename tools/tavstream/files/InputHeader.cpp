#include "files/InputHeader.h"

#include <cstring>

namespace Tavstream {

namespace {

// Chunks before the data are few (format, facts, metadata); a header that
// seems to have more is not one tavstream understands.
constexpr int MaxChunks = 1000;
constexpr std::uint32_t UnknownLength = 0xffffffffu;

std::uint64_t Number(const unsigned char* bytes, int count, bool bigEndian) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[bigEndian ? i : count - 1 - i];
    }
    return value;
}

bool Is(const unsigned char* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

}  // namespace

std::int64_t DeclaredDataBytes(const ReadAt& readAt) {
    unsigned char head[12];
    if (!readAt(0, head, sizeof head)) {
        return -1;
    }
    const bool wave = Is(head + 8, "WAVE");
    const bool rf64 = wave && Is(head, "RF64");
    const bool aiff = Is(head, "FORM") && (Is(head + 8, "AIFF") || Is(head + 8, "AIFC"));
    const bool bigEndian = aiff || (wave && Is(head, "RIFX"));
    if (!aiff && !(wave && (Is(head, "RIFF") || Is(head, "RIFX") || rf64))) {
        return -1;
    }
    const char* dataId = aiff ? "SSND" : "data";

    std::int64_t rf64DataBytes = -1;  // RF64 keeps 64-bit lengths in "ds64"
    std::int64_t offset = 12;
    for (int chunk = 0; chunk < MaxChunks; ++chunk) {
        unsigned char header[8];
        if (!readAt(offset, header, sizeof header)) {
            return -1;
        }
        const auto size = static_cast<std::uint32_t>(Number(header + 4, 4, bigEndian));
        if (rf64 && Is(header, "ds64")) {
            unsigned char sizes[16];  // the RIFF size, then the data size
            if (readAt(offset + 8, sizes, sizeof sizes)) {
                rf64DataBytes = static_cast<std::int64_t>(Number(sizes + 8, 8, false));
            }
        }
        if (Is(header, dataId)) {
            if (rf64 && size == UnknownLength) {
                return rf64DataBytes > 0 ? rf64DataBytes : -1;
            }
            if (size == 0 || size == UnknownLength) {
                return -1;
            }
            std::int64_t bytes = size;
            if (aiff) {
                // The samples follow an offset and a block size, and then
                // `offset` bytes more.
                unsigned char start[4];
                if (!readAt(offset + 8, start, sizeof start)) {
                    return -1;
                }
                bytes -= 8 + static_cast<std::int64_t>(Number(start, 4, true));
            }
            return bytes > 0 ? bytes : -1;
        }
        // Chunks are padded to an even length.
        offset += 8 + static_cast<std::int64_t>(size) + (size & 1);
    }
    return -1;
}

}  // namespace Tavstream
