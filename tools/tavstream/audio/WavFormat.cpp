/*
 * Turns a StreamFormat into the bytes of a WAV header and back, and samples between their file
 * form and the carrier's. Reading goes through ParseFormatChunk, which finds the Encoding, and
 * then FileToCarrier; writing goes through MakeWavHeader, which builds on MakeFormatChunk, and
 * then CarrierToFile. FileSampleBytes gives both directions the same sample width, so frame sizes,
 * header sizes and copied bytes agree. No state is kept between calls.
 */
#include "audio/WavFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Tavstream {

namespace {

constexpr std::uint16_t TagPcm = 0x0001;
constexpr std::uint16_t TagFloat = 0x0003;
constexpr std::uint16_t TagExtensible = 0xfffe;
// WAVEFORMATEXTENSIBLE's SubFormat GUIDs of PCM and float share these last
// fourteen bytes; the first two are the plain format tag.
constexpr unsigned char GuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// Works down from the last byte, the most significant: 0x44 0xac gives 0xac44, which is 44100. The
// caller checks beforehand that `count` bytes are there.
std::uint32_t Little(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Appends the low `count` bytes, lowest first; bits above them are dropped. `count` is at most 4,
// as a shift by 32 would be undefined.
void PutLittle(std::vector<unsigned char>& out, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// Expects the tag already taken out of an extensible chunk. `encoding` stays unset when this
// returns false.
bool EncodingFor(std::uint16_t tag, int bits, Encoding& encoding) {
    if (tag == TagPcm) {
        switch (bits) {
            case 8:
                encoding = Encoding::PcmU8;
                return true;
            case 16:
                encoding = Encoding::Pcm16;
                return true;
            case 24:
                encoding = Encoding::Pcm24;
                return true;
            case 32:
                encoding = Encoding::Pcm32;
                return true;
            default:
                return false;
        }
    }
    if (tag == TagFloat && (bits == 32 || bits == 64)) {
        encoding = bits == 32 ? Encoding::Float : Encoding::Double;
        return true;
    }
    return false;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
    return text;
}

}  // namespace

// 24-bit samples take three bytes here but four in the carrier, so this must not be used to step
// through carrier data. The default serves Pcm32 and Float; for an encoding WavCanHold refuses,
// the 4 means nothing.
int FileSampleBytes(Encoding encoding) {
    switch (encoding) {
        case Encoding::PcmS8:
        case Encoding::PcmU8:
            return 1;
        case Encoding::Pcm16:
            return 2;
        case Encoding::Pcm24:
            return 3;
        case Encoding::Double:
            return 8;
        default:
            return 4;
    }
}

bool WavCanHold(Encoding encoding) {
    switch (encoding) {
        case Encoding::PcmU8:
        case Encoding::Pcm16:
        case Encoding::Pcm24:
        case Encoding::Pcm32:
        case Encoding::Float:
        case Encoding::Double:
            return true;
        default:
            return false;
    }
}

// Besides the format tag, this decides whether a written header gets a cbSize and a fact chunk.
bool IsFloat(Encoding encoding) {
    return encoding == Encoding::Float || encoding == Encoding::Double;
}

std::string ParseFormatChunk(const std::vector<unsigned char>& chunk, StreamFormat& format) {
    // The fields read below end at byte 15, so a shorter chunk would be read past its end.
    if (chunk.size() < 16) {
        return "a format chunk of " + std::to_string(chunk.size()) + " bytes";
    }
    std::uint16_t tag = static_cast<std::uint16_t>(Little(&chunk[0], 2));
    const std::uint32_t channels = Little(&chunk[2], 2);
    const std::uint32_t rate = Little(&chunk[4], 4);
    const std::uint32_t blockAlign = Little(&chunk[12], 2);
    const int bits = static_cast<int>(Little(&chunk[14], 2));
    if (tag == TagExtensible) {
        // cbSize, valid bits and the channel mask come before the GUID. The
        // valid bits may be fewer than the container's: the samples are
        // carried whole, padding included.
        if (chunk.size() < 40 || std::memcmp(&chunk[26], GuidTail, sizeof GuidTail) != 0) {
            return "WAVE_FORMAT_EXTENSIBLE with an unknown sub-format";
        }
        // From here on the sub-format's tag replaces the extensible one, so the lookup and the
        // messages treat the chunk like a plain one.
        tag = static_cast<std::uint16_t>(Little(&chunk[24], 2));
    }
    Encoding encoding;
    if (!EncodingFor(tag, bits, encoding)) {
        const char* kind = tag == TagPcm ? "PCM" : tag == TagFloat ? "float" : nullptr;
        return kind != nullptr ? std::to_string(bits) + "-bit " + kind
                               : "WAV format tag " + Hex(tag);
    }
    // The rate must fit the int it is stored in. Frames must be packed: stereo 24-bit needs a
    // block align of 6, and one of 8, with each sample padded to four bytes, is refused.
    if (channels == 0 || rate == 0 || rate > 0x7fffffffu ||
        blockAlign != channels * static_cast<std::uint32_t>(FileSampleBytes(encoding))) {
        return std::to_string(channels) + " channels of " + std::to_string(bits) + " bits in " +
               std::to_string(blockAlign) + "-byte frames at " + std::to_string(rate) + " Hz";
    }
    // Set only after every check has passed, so a refused chunk leaves `format` as it was.
    format.channels = static_cast<int>(channels);
    format.sampleRate = static_cast<int>(rate);
    format.encoding = encoding;
    return "";
}

// The body is 16 bytes for PCM and 18 for float. Stereo Pcm16 at 44100 Hz gets a block align of 4
// and 176400 bytes per second.
std::vector<unsigned char> MakeFormatChunk(const StreamFormat& format) {
    const auto sampleBytes = static_cast<std::uint32_t>(FileSampleBytes(format.encoding));
    const auto blockAlign = sampleBytes * static_cast<std::uint32_t>(format.channels);
    std::vector<unsigned char> chunk;
    PutLittle(chunk, IsFloat(format.encoding) ? TagFloat : TagPcm, 2);
    PutLittle(chunk, static_cast<std::uint32_t>(format.channels), 2);
    PutLittle(chunk, static_cast<std::uint32_t>(format.sampleRate), 4);
    PutLittle(chunk, static_cast<std::uint32_t>(format.sampleRate) * blockAlign, 4);
    PutLittle(chunk, blockAlign, 2);
    PutLittle(chunk, sampleBytes * 8, 2);
    if (IsFloat(format.encoding)) {
        PutLittle(chunk, 0, 2);  // cbSize: every format but PCM has one
    }
    return chunk;
}

void NoteFormatChunk(const unsigned char* fmt, std::size_t size, Audio& audio) {
    if (size < 24 || Little(&fmt[0], 2) != TagExtensible) {
        return;
    }
    audio.extensible = true;
    const auto bits = static_cast<int>(Little(&fmt[14], 2));
    const auto valid = static_cast<int>(Little(&fmt[18], 2));
    // 24 valid bits in a 32-bit container are noted; 0, or a count equal to the container's,
    // leaves validBits alone.
    if (valid > 0 && valid < bits) {
        audio.validBits = valid;
    }
}

// The length depends on the format alone, 44 bytes for PCM and 58 for float, never on `dataBytes`.
// WavWriter relies on this when it writes a new header over the old one in place.
std::vector<unsigned char> MakeWavHeader(const StreamFormat& format, std::int64_t dataBytes) {
    const std::vector<unsigned char> fmt = MakeFormatChunk(format);
    const bool known = dataBytes >= 0;
    // The cast keeps 32 bits; WavWriter's MaxDataBytes stays 64 below that limit, which leaves
    // room for the header and pad byte added to RIFF's size.
    const auto data = known ? static_cast<std::uint32_t>(dataBytes) : 0xffffffffu;
    std::vector<unsigned char> header;
    // Byte by byte: GCC's overflow warning misreads a ranged insert here.
    const auto put = [&header](const char* id, std::uint32_t size) {
        for (int i = 0; i < 4; ++i) {
            header.push_back(static_cast<unsigned char>(id[i]));
        }
        PutLittle(header, size, 4);
    };
    const bool fact = IsFloat(format.encoding);
    // RIFF's size counts what follows it: "WAVE", the chunks, the data and
    // its pad byte.
    const std::uint32_t headerAfterRiff =
        4 + 8 + static_cast<std::uint32_t>(fmt.size()) + (fact ? 12 : 0) + 8;
    // Three bytes of mono Pcm24 give 36 + 3 + 1 = 40 here, while the data chunk's own size stays
    // 3, without the pad.
    put("RIFF", known ? headerAfterRiff + data + (data & 1) : 0xffffffffu);
    for (const char c : {'W', 'A', 'V', 'E'}) {
        header.push_back(static_cast<unsigned char>(c));
    }
    put("fmt ", static_cast<std::uint32_t>(fmt.size()));
    for (const unsigned char byte : fmt) {
        header.push_back(byte);
    }
    if (fact) {
        // Every format but PCM has its length in frames in a fact chunk.
        const auto frameBytes = static_cast<std::uint32_t>(FileSampleBytes(format.encoding)) *
                                static_cast<std::uint32_t>(format.channels);
        put("fact", 4);
        PutLittle(header, known ? data / frameBytes : 0xffffffffu, 4);
    }
    put("data", data);
    return header;
}

void FileToCarrier(Encoding encoding, const unsigned char* in, std::size_t samples, char* out) {
    switch (encoding) {
        case Encoding::PcmU8:
            for (std::size_t i = 0; i < samples; ++i) {
                // Moves the unsigned midpoint to zero and fills the high byte: 0 becomes -32768,
                // 128 becomes 0 and 255 becomes 32512. The memcpy spares `out` any alignment need.
                const auto sample = static_cast<std::int16_t>((in[i] - 128) * 256);
                std::memcpy(out + 2 * i, &sample, 2);
            }
            break;
        case Encoding::Pcm24:
            UnpackPcm24(in, samples, out);
            break;
        default:
            // 16 and 32 bits and float are carried as stored (both little-endian).
            std::memcpy(out, in, samples * static_cast<std::size_t>(FileSampleBytes(encoding)));
            break;
    }
}

void CarrierToFile(Encoding encoding, const char* in, std::size_t samples, unsigned char* out) {
    switch (encoding) {
        case Encoding::PcmU8:
            for (std::size_t i = 0; i < samples; ++i) {
                std::int16_t sample;
                std::memcpy(&sample, in + 2 * i, 2);
                // Keeps the high byte, undoing FileToCarrier exactly: 32512 gives 127 + 128 = 255.
                // A low byte that is not zero is cut off, not rounded.
                out[i] = static_cast<unsigned char>((sample >> 8) + 128);
            }
            break;
        case Encoding::Pcm24:
            for (std::size_t i = 0; i < samples; ++i) {
                std::uint32_t sample;
                std::memcpy(&sample, in + 4 * i, 4);
                // The lowest byte is only padding in a left-justified sample, so it is skipped:
                // 0x12345600 is written as 0x56 0x34 0x12.
                out[3 * i] = static_cast<unsigned char>(sample >> 8);
                out[3 * i + 1] = static_cast<unsigned char>(sample >> 16);
                out[3 * i + 2] = static_cast<unsigned char>(sample >> 24);
            }
            break;
        default:
            std::memcpy(out, in, samples * static_cast<std::size_t>(FileSampleBytes(encoding)));
            break;
    }
}

}  // namespace Tavstream
