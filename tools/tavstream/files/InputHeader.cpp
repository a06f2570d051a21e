/*
 * Reads WAV and AIFF headers through a ReadAt callback, without decoding samples. ContainerOf
 * recognises the container and its byte order, EachChunk walks the chunks, and the public
 * functions pick out the data chunk, the format chunk or the channel count. A header that cannot
 * be read or is not recognised gives a neutral answer (-1, 0 or empty), not an exception. The WAV
 * checks share ReadFormatChunk, which hands them a copy of the format chunk's body.
 */
#include "files/InputHeader.h"

#include <cstring>
#include <vector>

namespace Tavstream {

namespace {

// Chunks before the data are few (format, facts, metadata); a header that
// seems to have more is not one tavstream understands.
constexpr int MaxChunks = 1000;
constexpr std::uint32_t UnknownLength = 0xffffffffu;
constexpr std::size_t MaxFormatChunk = 1024;

constexpr std::uint32_t TagPcm = 0x0001;
constexpr std::uint32_t TagFloat = 0x0003;
constexpr std::uint32_t TagExtensible = 0xfffe;

// Builds the value from its most significant byte down, so only the index depends on the byte
// order: the bytes 10 00 give 16 when little-endian and 4096 when big-endian. `count` may be at
// most 8.
std::uint64_t Number(const unsigned char* bytes, int count, bool bigEndian) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[bigEndian ? i : count - 1 - i];
    }
    return value;
}

bool Is(const unsigned char* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

// `rf64` is set together with `wave`, never alone; `bigEndian` is the order of the header's
// numbers, and says nothing of the samples.
struct Container {
    bool wave = false;
    bool rf64 = false;
    bool aiff = false;
    bool bigEndian = false;
};

// The first 12 bytes hold an id, a length and the form type. The length is not looked at.
bool ContainerOf(const ReadAt& readAt, Container& container) {
    unsigned char head[12];
    if (!readAt(0, head, sizeof head)) {
        return false;
    }
    const bool wave = Is(head + 8, "WAVE");
    container.rf64 = wave && Is(head, "RF64");
    container.aiff = Is(head, "FORM") && (Is(head + 8, "AIFF") || Is(head + 8, "AIFC"));
    container.wave = wave && (Is(head, "RIFF") || Is(head, "RIFX") || container.rf64);
    container.bigEndian = container.aiff || (wave && Is(head, "RIFX"));
    return container.wave || container.aiff;
}

// Calls `visit(id, offset of the chunk's header, its size)` for each chunk
// until it returns true; false when none did.
template <typename Visit>
bool EachChunk(const ReadAt& readAt, const Container& container, Visit visit) {
    // The first chunk follows the 12 bytes that ContainerOf read.
    std::int64_t offset = 12;
    for (int chunk = 0; chunk < MaxChunks; ++chunk) {
        unsigned char header[8];
        // Running off the end of the input is the normal way for a walk to end without a match.
        if (!readAt(offset, header, sizeof header)) {
            return false;
        }
        const auto size = static_cast<std::uint32_t>(Number(header + 4, 4, container.bigEndian));
        if (visit(header, offset, size)) {
            return true;
        }
        // Chunks are padded to an even length.
        offset += 8 + static_cast<std::int64_t>(size) + (size & 1);
    }
    return false;
}

std::string Channels(std::uint64_t channels) {
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

}  // namespace

DataChunk FindDataChunk(const ReadAt& readAt) {
    DataChunk data;
    Container container;
    if (!ContainerOf(readAt, container)) {
        return data;
    }
    const char* dataId = container.aiff ? "SSND" : "data";
    std::int64_t rf64DataBytes = -1;  // RF64 keeps 64-bit lengths in "ds64"
    // The result is not needed: when no chunk matches, `data` still holds its -1 defaults.
    EachChunk(readAt, container,
              [&](const unsigned char* header, std::int64_t offset, std::uint32_t size) {
                  if (container.rf64 && Is(header, "ds64")) {
                      unsigned char sizes[16];  // the RIFF size, then the data size
                      if (readAt(offset + 8, sizes, sizeof sizes)) {
                          // Relies on "ds64" coming before the data chunk, where the walk stops;
                          // otherwise the length stays -1.
                          rf64DataBytes = static_cast<std::int64_t>(Number(sizes + 8, 8, false));
                      }
                  }
                  if (!Is(header, dataId)) {
                      return false;
                  }
                  data.start = offset + 8;
                  std::int64_t bytes = size;
                  // Only the all-ones mark sends an RF64 file to its 64-bit length; a real 32-bit
                  // size is taken as it is.
                  if (container.rf64 && size == UnknownLength) {
                      bytes = rf64DataBytes;
                  } else if (size == 0 || size == UnknownLength) {
                      bytes = -1;
                  }
                  if (container.aiff) {
                      // The samples follow an offset and a block size, and then
                      // `offset` bytes more.
                      unsigned char start[4];
                      if (!readAt(offset + 8, start, sizeof start)) {
                          data.start = -1;
                          return true;
                      }
                      // The 8 bytes are the two fields themselves. A chunk of 4008 bytes with an
                      // offset of 0 thus declares 4000 bytes of samples, starting 16 bytes after
                      // the chunk's header does.
                      const auto skip = 8 + static_cast<std::int64_t>(Number(start, 4, true));
                      data.start += skip;
                      // An unknown length has to stay -1 and not have the skip taken from it.
                      if (bytes > 0) {
                          bytes -= skip;
                      }
                  }
                  // A length that is zero or negative by now counts as not declared.
                  data.declared = bytes > 0 ? bytes : -1;
                  return true;
              });
    return data;
}

std::int64_t DeclaredDataBytes(const ReadAt& readAt) { return FindDataChunk(readAt).declared; }

// Reports the first fault it meets. The order matters: zero channels, rate or bits are named as
// such before the block align and byte rate are worked out from them.
HeaderFault ImpossibleWavFormat(const unsigned char* fmt, std::size_t size, bool bigEndian) {
    if (size < 16) {
        return {};  // the codec refuses it in its own words
    }
    std::uint64_t tag = Number(fmt, 2, bigEndian);
    const std::uint64_t channels = Number(fmt + 2, 2, bigEndian);
    const std::uint64_t rate = Number(fmt + 4, 4, bigEndian);
    const std::uint64_t blockAlign = Number(fmt + 12, 2, bigEndian);
    const std::uint64_t bits = Number(fmt + 14, 2, bigEndian);
    // The sub-format starts at byte 24, so 26 bytes are enough to read its tag. With fewer the tag
    // stays extensible, and the checks meant for PCM and float are left out.
    if (tag == TagExtensible && size >= 26) {
        tag = Number(fmt + 24, 2, bigEndian);  // the sub-format's first two bytes
    }
    if (channels == 0) {
        return {"0 channels", ""};
    }
    if (rate == 0) {
        return {"sample rate 0", ""};
    }
    // PCM and float only: in other formats (ADPCM, ...) a block holds many
    // frames, and its size is the encoder's choice.
    if (tag != TagPcm && tag != TagFloat) {
        return {};
    }
    if (bits == 0) {
        return {"0 bits per sample", ""};
    }
    // Bits are rounded up to whole bytes, so a 12-bit sample takes two.
    const std::uint64_t frameBytes = channels * ((bits + 7) / 8);
    if (blockAlign != frameBytes) {
        return {"block align " + std::to_string(blockAlign),
                Channels(channels) + " of " + std::to_string(bits) + "-bit samples take" +
                    (channels == 1 ? "s " : " ") + std::to_string(frameBytes) + " bytes"};
    }
    // The header states the byte rate in 32 bits, and the rate itself must
    // fit the int every audio library holds it in.
    if (rate > 0x7fffffffu || rate * frameBytes > 0xffffffffu) {
        // The product is 64-bit and cannot wrap: by now the frame size equals the 16-bit block
        // align. At 4 bytes a frame, a rate of 2000000000 fits an int but needs 8000000000 bytes a
        // second, over the limit of 4294967295.
        return {"sample rate " + std::to_string(rate),
                "more bytes a second than a WAV header can state"};
    }
    return {};
}

namespace {

// The body of a WAV input's format chunk: empty for another container;
// `dataFirst` when the data comes before any (or there is none).
struct FormatChunk {
    bool wave = false;
    bool bigEndian = false;
    bool dataFirst = false;
    std::vector<unsigned char> body;
};

FormatChunk ReadFormatChunk(const ReadAt& readAt) {
    FormatChunk chunk;
    Container container;
    if (!ContainerOf(readAt, container) || !container.wave) {
        return chunk;
    }
    chunk.wave = true;
    chunk.bigEndian = container.bigEndian;
    const bool found =
        EachChunk(readAt, container,
                  [&](const unsigned char* header, std::int64_t offset, std::uint32_t size) {
                      if (!Is(header, "fmt ")) {
                          // Reaching the data ends the walk, so a format chunk placed after it is
                          // not looked for.
                          chunk.dataFirst = Is(header, "data");
                          return chunk.dataFirst;
                      }
                      // The size comes from the input and could ask for 4 GiB; the cap bounds the
                      // allocation, and the fields read here lie in the first 26 bytes.
                      chunk.body.resize(size < MaxFormatChunk ? size : MaxFormatChunk);
                      if (!readAt(offset + 8, chunk.body.data(), chunk.body.size())) {
                          // An emptied body is shorter than the 16 bytes the callers ask for, so
                          // they report nothing about a format chunk that is cut short.
                          chunk.body.clear();
                      }
                      return true;
                  });
    chunk.dataFirst = chunk.dataFirst || !found;
    return chunk;
}

// Four digits from the low 16 bits, leading zeros kept: 2 becomes "0x0002".
std::string Hex4(std::uint64_t value) {
    const char* digits = "0123456789abcdef";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += digits[(value >> shift) & 0xf];
    }
    return text;
}

}  // namespace

HeaderFault ImpossibleWavFormat(const ReadAt& readAt) {
    const FormatChunk chunk = ReadFormatChunk(readAt);
    if (!chunk.wave) {
        return {};
    }
    // Tested before the body, which is empty in this case and would otherwise pass as having no
    // fault.
    if (chunk.dataFirst) {
        return {"no format chunk ('fmt ') before the data", ""};
    }
    return ImpossibleWavFormat(chunk.body.data(), chunk.body.size(), chunk.bigEndian);
}

std::string UnreadableWavSamples(const ReadAt& readAt, int maxPcmBits) {
    const FormatChunk chunk = ReadFormatChunk(readAt);
    if (chunk.body.size() < 16) {
        return {};
    }
    const unsigned char* fmt = chunk.body.data();
    const std::uint64_t tag = Number(fmt, 2, chunk.bigEndian);
    const std::uint64_t bits = Number(fmt + 14, 2, chunk.bigEndian);
    // For a plain format this is the tag itself, so the PCM and float tests below serve both kinds
    // of header. Other plain tags match neither and give an empty result.
    std::uint64_t inner = tag;
    if (tag == TagExtensible) {
        if (chunk.body.size() < 26) {
            return {};
        }
        inner = Number(fmt + 24, 2, chunk.bigEndian);
        if (inner != TagPcm && inner != TagFloat) {
            return "WAVE_FORMAT_EXTENSIBLE holding format tag " + Hex4(inner);
        }
    }
    if (inner == TagPcm && bits > static_cast<std::uint64_t>(maxPcmBits)) {
        return std::to_string(bits) + "-bit PCM";
    }
    if (inner == TagFloat && bits != 32 && bits != 64) {
        return std::to_string(bits) + "-bit float";
    }
    return {};
}

std::uint64_t DeclaredChannels(const ReadAt& readAt) {
    Container container;
    if (!ContainerOf(readAt, container)) {
        return 0;
    }
    if (container.wave) {
        const FormatChunk chunk = ReadFormatChunk(readAt);
        // The channel count is the format chunk's second 16-bit field; a body under 16 bytes
        // counts as not stating one.
        return chunk.body.size() < 16 ? 0 : Number(chunk.body.data() + 2, 2, chunk.bigEndian);
    }
    // AIFF: the common chunk begins with the channel count.
    std::uint64_t channels = 0;
    EachChunk(readAt, container,
              [&](const unsigned char* header, std::int64_t offset, std::uint32_t) {
                  if (!Is(header, "COMM")) {
                      // Stops at the samples, leaving the count at 0 when no COMM chunk came
                      // before them.
                      return Is(header, "SSND");
                  }
                  unsigned char count[2];
                  if (readAt(offset + 8, count, sizeof count)) {
                      channels = Number(count, 2, true);
                  }
                  return true;
              });
    return channels;
}

}  // namespace Tavstream
