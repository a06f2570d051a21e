// The Reader's output file, written in the input's sample format as the
// stream goes: under a temporary name beside the output, renamed into place
// once complete; or, for "-", to standard output as the audio comes.
#ifndef TAVSTREAM_AUDIO_OUTPUT_H
#define TAVSTREAM_AUDIO_OUTPUT_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "audio/AudioCodec.h"
#include "files/PendingFile.h"

namespace Tavstream {

// Made and finished on the main thread; between the two, the Reader's
// thread alone appends to it.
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

    // What the Reader got, in stream order: data, or `bytes` of silence.
    // Written in pieces of whole frames, at the latest a fraction of a
    // second after they came; throws std::runtime_error.
    void Append(const char* data, std::size_t bytes);
    void AppendSilence(std::size_t bytes);
    // The most bytes of the stream the output holds (within MaxStreamBytes),
    // and the line that says why when it is the container's limit.
    std::int64_t MaxStreamBytes() const;
    std::string LimitNote() const;
    // Bytes appended so far.
    std::int64_t Bytes() const { return _appended; }

    // Writes what is left and the final header, and closes the file;
    // throws std::runtime_error.
    void Finish();
    // Renames the written file into place; throws std::runtime_error.
    void Commit();
    void Discard();
    // The temporary file, "" for standard output.
    std::string TempPath() const { return _file ? _file->TempPath() : ""; }

private:
    void WritePending(bool whole);

    std::optional<PendingFile> _file;  // none for standard output
    StreamFormat _format;
    std::unique_ptr<AudioEncoder> _encoder;
    std::vector<char> _pending;  // appended, not yet written
    std::size_t _pieceBytes;
    std::int64_t _appended = 0;
    std::chrono::steady_clock::time_point _lastWrite;
};

// What the header of the output at `path` says differently from the
// input's, though the samples are the same: its bits where the input gave
// fewer valid bits, its form and its format tag where a WAV output is
// written plainly ("the header now says 16 bits where the input's said
// 12"); "" when nothing differs.
std::string HeaderChanges(const Audio& input, const std::string& path);

}  // namespace Tavstream

#endif  // TAVSTREAM_AUDIO_OUTPUT_H
