// How a WAV file's format chunk and data chunk hold the encodings tavstream
// carries. Only the bytes: WavDecode.cpp reads them with winmm's RIFF
// functions (Windows), WavWriter.cpp writes them (standard output on both
// builds, every WAV output on Windows).
#ifndef TAVSTREAM_WAV_FORMAT_H
#define TAVSTREAM_WAV_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "audio/AudioCodec.h"

namespace Tavstream {

// Reads a "fmt " chunk: PCM with 8, 16, 24 or 32 bits, float with 32 or 64,
// plainly or as WAVE_FORMAT_EXTENSIBLE. Returns an empty string and sets
// `format`, or says what the chunk holds instead.
std::string ParseFormatChunk(const std::vector<unsigned char>& chunk, StreamFormat& format);

// The "fmt " chunk for `format`: WAVE_FORMAT_PCM, or WAVE_FORMAT_IEEE_FLOAT
// with its cbSize.
std::vector<unsigned char> MakeFormatChunk(const StreamFormat& format);

// What a WAV input's format chunk (its body, `size` bytes) says that a
// written one will not: WAVE_FORMAT_EXTENSIBLE, and fewer valid bits than
// the container holds. Sets Audio::extensible and Audio::validBits.
void NoteFormatChunk(const unsigned char* fmt, std::size_t size, Audio& audio);

// A WAV file's header, up to its first sample byte: RIFF, "fmt ", "fact"
// for float, and "data" of `dataBytes`. Of a stream whose length is not
// known yet when `dataBytes` is negative: every size all ones.
std::vector<unsigned char> MakeWavHeader(const StreamFormat& format, std::int64_t dataBytes);

// Whether a WAV file holds the encoding (8-bit WAV is unsigned; no ALAC).
bool WavCanHold(Encoding encoding);

// A WAV file at `tempPath` written as the audio comes (WavWriter.cpp);
// `finalPath` is the name messages give. Throws BadInput.
std::unique_ptr<AudioEncoder> OpenWavWriter(const std::string& tempPath,
                                            const std::string& finalPath,
                                            const StreamFormat& format);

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
