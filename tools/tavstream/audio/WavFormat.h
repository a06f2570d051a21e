// Windows: how a WAV file's format chunk and data chunk hold the encodings
// tavstream carries. Only the bytes: WavDecode.cpp and WavEncode.cpp move
// them with winmm's RIFF functions.
#ifndef TAVSTREAM_WAV_FORMAT_H
#define TAVSTREAM_WAV_FORMAT_H

#include <cstddef>
#include <string>
#include <vector>

#include "audio/Audio.h"

namespace Tavstream {

// Reads a "fmt " chunk: PCM with 8, 16, 24 or 32 bits, float with 32 or 64,
// plainly or as WAVE_FORMAT_EXTENSIBLE. Returns an empty string and sets
// `format`, or says what the chunk holds instead.
std::string ParseFormatChunk(const std::vector<unsigned char>& chunk, StreamFormat& format);

// The "fmt " chunk for `format`: WAVE_FORMAT_PCM, or WAVE_FORMAT_IEEE_FLOAT
// with its cbSize.
std::vector<unsigned char> MakeFormatChunk(const StreamFormat& format);

// Bytes per sample in the data chunk.
int FileSampleBytes(Encoding encoding);
bool IsFloat(Encoding encoding);

// Samples from the data chunk into the carrier's bytes and back. 8-bit WAV
// is unsigned; 8-bit samples travel as 16-bit and 24-bit ones as 32-bit,
// left-justified, as the Linux build carries them. `samples` is the count of
// samples (frames times channels); `out` has room for them.
void FileToCarrier(Encoding encoding, const unsigned char* in, std::size_t samples, char* out);
void CarrierToFile(Encoding encoding, const char* in, std::size_t samples, unsigned char* out);

}  // namespace Tavstream

#endif  // TAVSTREAM_WAV_FORMAT_H
