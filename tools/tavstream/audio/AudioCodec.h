// What each build's audio file codec provides: libsndfile and all its
// containers on Linux (Sndfile*.cpp), WAV alone through winmm's RIFF
// functions on Windows (Wav*.cpp). The checks that do not depend on the
// codec (a missing input, standard input, the size limit) are made before
// it is called, in AudioInput.cpp and AudioOutput.cpp.
#ifndef TAVSTREAM_AUDIO_CODEC_H
#define TAVSTREAM_AUDIO_CODEC_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/Audio.h"

namespace Tavstream {

// `name` is the input as messages quote it: "'x.wav'", "'-' (standard input)".
// Reads the header and leaves the samples to Audio::samples; throws
// BadInput. Given a path to something that exists and is not a folder.
Audio DecodeFile(const std::string& path, const std::string& name);

// Writes the output file as the stream goes; made before the stream starts,
// so that a path or a format it cannot write is refused up front.
class AudioEncoder {
public:
    virtual ~AudioEncoder() = default;
    // Appends `bytes` of whole frames; once it returns, the file's header
    // says it holds them, so that a run killed now leaves a file readers
    // read. Throws std::runtime_error.
    virtual void Write(const char* data, std::size_t bytes) = 0;
    // Writes the final header and closes the file; throws std::runtime_error.
    virtual void Finish() = 0;
    // The most frames the container holds (a WAV or AIFF file's sizes are
    // 32-bit), or -1 when it sets no limit.
    virtual std::int64_t MaxFrames() const { return -1; }
};

// `tempPath` is where to write, `finalPath` the name the user gave (its
// extension chooses the container). Throws BadInput.
std::unique_ptr<AudioEncoder> OpenEncoder(const std::string& tempPath, const std::string& finalPath,
                                          const StreamFormat& format);
// Whether OpenEncoder writes `finalPath` (one it has accepted) as a plain WAV
// file, RIFF with the plain format tag: the container its extension chooses,
// as the codec reads that extension.
bool WritesPlainWav(const std::string& finalPath);

// A WAV file written to standard output as the audio comes: its header
// first, with the sizes of a stream whose length is not known yet. Throws
// BadInput when a WAV file cannot hold the format.
std::unique_ptr<AudioEncoder> OpenStdoutEncoder(const StreamFormat& format);

// For --help: what INPUT may be, in a few words, and the lines that follow
// --output's, on what its extension chooses.
extern const char* const InputUsage;
extern const char* const OutputUsage;

// The warning for an input that holds fewer frames than its header promised.
std::string TruncationNote(const std::string& name, std::int64_t promisedFrames,
                           std::int64_t heldFrames, int sampleRate);
// The warning for an input whose samples end `droppedBytes` into a frame of
// `frameBytes` (in the file): those bytes are not streamed.
std::string PartialFrameNote(const std::string& name, std::int64_t droppedBytes,
                             std::int64_t frameBytes);
// The refusal of an input whose header no WAV file can have: "sample rate 0
// in the header of 'x.wav'", and why when the field does not say.
std::string ImpossibleHeaderNote(const std::string& name, const std::string& field,
                                 const std::string& why);
// The refusal of an input with more than MaxStreamBytes of samples.
std::string TooLongNote(const std::string& name);

}  // namespace Tavstream

#endif  // TAVSTREAM_AUDIO_CODEC_H
