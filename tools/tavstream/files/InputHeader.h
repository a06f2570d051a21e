// What an input's header says, read from the bytes themselves: libsndfile
// reports the frames a WAV or AIFF file holds, not the ones its header
// promised, so a truncated file would go unnoticed; it drops a partial last
// frame without a word; and it calls some impossible headers an internal
// error.
#ifndef TAVSTREAM_INPUT_HEADER_H
#define TAVSTREAM_INPUT_HEADER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Tavstream {

// Copies `count` bytes from `offset` of the input; false when they are not
// all there.
using ReadAt = std::function<bool(std::int64_t offset, unsigned char* out, std::size_t count)>;

// The data chunk of a WAV (RIFF, RIFX, RF64) or AIFF/AIFC header.
struct DataChunk {
    // Where its first sample byte is; -1 for another container, or a header
    // without one.
    std::int64_t start = -1;
    // The bytes of samples it declares; -1 when it does not say (a length of
    // 0 or all ones is what a writer that did not know the length yet
    // leaves).
    std::int64_t declared = -1;
};
DataChunk FindDataChunk(const ReadAt& readAt);

// FindDataChunk(readAt).declared.
std::int64_t DeclaredDataBytes(const ReadAt& readAt);

// A field of a WAV format chunk that no WAV file can have: `field` names it
// ("sample rate 0", "0 channels", "0 bits per sample", "block align 3"),
// `why` says why where the field alone does not ("1 channel of 16-bit
// samples takes 2 bytes"). An empty field: the header is possible.
struct HeaderFault {
    std::string field;
    std::string why;
};
// `fmt` is the chunk's body.
HeaderFault ImpossibleWavFormat(const unsigned char* fmt, std::size_t size, bool bigEndian);

// The same, of the format chunk of a WAV input, which must come before its
// data ("no format chunk ('fmt ') before the data"); none for another
// container.
HeaderFault ImpossibleWavFormat(const ReadAt& readAt);

// The sample format of a WAV input when it is one that a codec without
// decoders for it cannot read, or empty: PCM of more than `maxPcmBits`,
// float of other than 32 or 64 bits, WAVE_FORMAT_EXTENSIBLE holding other
// than PCM or float ("64-bit PCM", "16-bit float", "WAVE_FORMAT_EXTENSIBLE
// holding format tag 0x0002").
std::string UnreadableWavSamples(const ReadAt& readAt, int maxPcmBits);

// The channels a WAV or AIFF input's header states; 0 for another
// container or a header without them.
std::uint64_t DeclaredChannels(const ReadAt& readAt);

}  // namespace Tavstream

#endif  // TAVSTREAM_INPUT_HEADER_H
