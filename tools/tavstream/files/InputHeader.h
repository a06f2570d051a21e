// What an input's header says about its length, read from the bytes
// themselves: libsndfile reports the frames a WAV or AIFF file holds, not the
// ones its header promised, so a truncated file would go unnoticed.
#ifndef TAVSTREAM_INPUT_HEADER_H
#define TAVSTREAM_INPUT_HEADER_H

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Tavstream {

// Copies `count` bytes from `offset` of the input; false when they are not
// all there.
using ReadAt = std::function<bool(std::int64_t offset, unsigned char* out, std::size_t count)>;

// The bytes of samples that the data chunk of a WAV (RIFF, RIFX, RF64) or
// AIFF/AIFC header declares; -1 for another container or a header that does
// not say (a length of 0 or all ones is what a writer that did not know the
// length yet leaves).
std::int64_t DeclaredDataBytes(const ReadAt& readAt);

}  // namespace Tavstream

#endif  // TAVSTREAM_INPUT_HEADER_H
