/*
 * Maps each sample encoding to the carrier type its samples travel in, and the carrier to a byte
 * width. The frame size and byte rate in the header are computed from that width, so a change to
 * the mapping shifts stream positions and limits as well. The rest words formats and the size
 * limit for messages, and widens packed 24-bit samples.
 */
#include "audio/Audio.h"

#include <cstdint>
#include <cstring>

namespace Tavstream {

Carrier StreamFormat::CarrierType() const {
    switch (encoding) {
        case Encoding::PcmS8:
        case Encoding::PcmU8:
        case Encoding::Pcm16:
        case Encoding::Alac16:
            return Carrier::Int16;
        case Encoding::Pcm24:
        case Encoding::Pcm32:
        case Encoding::Alac20:
        case Encoding::Alac24:
        case Encoding::Alac32:
            return Carrier::Int32;
        case Encoding::Float:
            return Carrier::Float;
        case Encoding::Double:
        default:
            return Carrier::Double;
    }
}

// The width in the stream, not in the file: a Pcm24 sample takes 3 bytes there but 4 here, so a
// stereo frame is 8 bytes.
int StreamFormat::SampleBytes() const {
    switch (CarrierType()) {
        case Carrier::Int16:
            return 2;
        case Carrier::Int32:
        case Carrier::Float:
            return 4;
        case Carrier::Double:
        default:
            return 8;
    }
}

std::string StreamFormat::Describe() const {
    return std::to_string(sampleRate) + " Hz, " + std::to_string(channels) + " ch, " +
           EncodingName(encoding);
}

// The names libsndfile gives these formats, so that both builds say the same.
const char* EncodingName(Encoding encoding) {
    switch (encoding) {
        case Encoding::PcmS8:
            return "Signed 8 bit PCM";
        case Encoding::PcmU8:
            return "Unsigned 8 bit PCM";
        case Encoding::Pcm16:
            return "Signed 16 bit PCM";
        case Encoding::Pcm24:
            return "Signed 24 bit PCM";
        case Encoding::Pcm32:
            return "Signed 32 bit PCM";
        case Encoding::Float:
            return "32 bit float";
        case Encoding::Double:
            return "64 bit float";
        case Encoding::Alac16:
            return "16 bit ALAC";
        case Encoding::Alac20:
            return "20 bit ALAC";
        case Encoding::Alac24:
            return "24 bit ALAC";
        case Encoding::Alac32:
        default:
            return "32 bit ALAC";
    }
}

void UnpackPcm24(const unsigned char* in, std::size_t samples, char* out) {
    for (std::size_t i = 0; i < samples; ++i) {
        // The bytes land in bits 8 to 31 and the low byte stays zero, so the sign bit ends up on
        // top without sign extension: FF FF FF becomes 0xFFFFFF00, which is -1 * 256.
        const std::uint32_t sample = (static_cast<std::uint32_t>(in[3 * i]) << 8) |
                                     (static_cast<std::uint32_t>(in[3 * i + 1]) << 16) |
                                     (static_cast<std::uint32_t>(in[3 * i + 2]) << 24);
        // Copied bytewise because `out` need not be aligned for a 32-bit store; this also leaves
        // the machine's byte order.
        std::memcpy(out + 4 * i, &sample, 4);
    }
}

std::string MaxStreamBytesText() {
    // The shifts drop any remainder, so a limit below 1 TiB is given in MiB: 4095 << 20 reads
    // "4095 MiB" rather than "0 TiB".
    return MaxStreamBytes >= (std::int64_t{1} << 40)
               ? std::to_string(MaxStreamBytes >> 40) + " TiB"
               : std::to_string(MaxStreamBytes >> 20) + " MiB";
}

}  // namespace Tavstream
