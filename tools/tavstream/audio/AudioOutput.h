// The Reader's output file, written in the input's sample format under a
// temporary name and renamed into place once complete.
#ifndef TAVSTREAM_AUDIO_OUTPUT_H
#define TAVSTREAM_AUDIO_OUTPUT_H

#include <memory>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "audio/AudioCodec.h"
#include "files/PendingFile.h"

namespace Tavstream {

// Main thread only.
class AudioOutput {
public:
    // Creates the file at once, so that a bad path or a container that cannot
    // hold the input's samples is reported before anything streams. The
    // container follows the extension of `path`, WAV when it has none ("-",
    // standard output, is WAV). Throws BadInput.
    AudioOutput(const std::string& path, const StreamFormat& format);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Writes the bytes as frames under the temporary name; throws
    // std::runtime_error.
    void Write(const std::vector<char>& bytes);
    // Renames the written file into place; throws std::runtime_error.
    void Commit() { _file.Commit(); }
    void Discard();

private:
    PendingFile _file;
    StreamFormat _format;
    std::unique_ptr<AudioEncoder> _encoder;
};

}  // namespace Tavstream

#endif  // TAVSTREAM_AUDIO_OUTPUT_H
