#include "audio/AudioOutput.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "audio/WavFormat.h"

namespace Tavstream {

namespace {

// Writes go to the file in pieces of about this much, whatever the Reader's
// block: few enough calls for a fast stream, a small enough loss at a kill.
constexpr std::size_t PieceBytes = std::size_t{64} << 10;
// A slow stream (a capture at a low rate) is written at least this often.
constexpr auto MaxDelay = std::chrono::milliseconds(100);

}  // namespace

AudioOutput::AudioOutput(const std::string& path, const StreamFormat& format)
    : _format(format),
      // Whole frames, one at least: frames of any size are written.
      _pieceBytes(std::max<std::size_t>(PieceBytes, static_cast<std::size_t>(format.FrameBytes()))),
      _lastWrite(std::chrono::steady_clock::now()) {
    if (path == "-") {
        _encoder = OpenStdoutEncoder(format);
    } else {
        _file.emplace(path, "output");
        _encoder = OpenEncoder(_file->TempPath(), path, format);
    }
    _pending.reserve(_pieceBytes * 2);
}

AudioOutput::~AudioOutput() { Discard(); }

std::int64_t AudioOutput::MaxStreamBytes() const {
    const std::int64_t frames = _encoder->MaxFrames();
    // Whole frames, so that a capture that gets there ends on one.
    const std::int64_t frame = _format.FrameBytes();
    const std::int64_t all = Tavstream::MaxStreamBytes - Tavstream::MaxStreamBytes % frame;
    return frames < 0 ? all : std::min(all, frames * frame);
}

std::string AudioOutput::LimitNote() const {
    if (_encoder->MaxFrames() < 0) {
        return "the limit of " + MaxStreamBytesText();
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.0f s",
                  static_cast<double>(MaxStreamBytes()) / _format.BytesPerSecond());
    return std::string("the most a file of 32-bit sizes (WAV, AIFF) holds: ") + seconds + " of " +
           _format.Describe();
}

void AudioOutput::Append(const char* data, std::size_t bytes) {
    _pending.insert(_pending.end(), data, data + bytes);
    _appended += static_cast<std::int64_t>(bytes);
    WritePending(false);
}

void AudioOutput::AppendSilence(std::size_t bytes) {
    _pending.insert(_pending.end(), bytes, '\0');
    _appended += static_cast<std::int64_t>(bytes);
    WritePending(false);
}

void AudioOutput::WritePending(bool whole) {
    const auto now = std::chrono::steady_clock::now();
    if (!whole && _pending.size() < _pieceBytes && now - _lastWrite < MaxDelay) {
        return;
    }
    // Whole frames only: a non-blocking Read may end in the middle of one.
    const auto frame = static_cast<std::size_t>(_format.FrameBytes());
    const std::size_t ready = _pending.size() - _pending.size() % frame;
    if (ready > 0) {
        _encoder->Write(_pending.data(), ready);
        _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(ready));
    }
    _lastWrite = now;
}

void AudioOutput::Finish() {
    WritePending(true);
    if (!_pending.empty()) {
        throw std::runtime_error("the Reader's output ends in the middle of a frame");
    }
    _encoder->Finish();
    _encoder.reset();
}

void AudioOutput::Commit() {
    if (_file) {
        _file->Commit();
    }
}

void AudioOutput::Discard() {
    // Standard output has nothing to remove, and a Reader that is stuck
    // writing to it may still be in the encoder.
    if (_file) {
        // The encoder closes the file first: Windows cannot remove an open one.
        _encoder.reset();
        _file->Discard();
    }
}

std::string HeaderChanges(const Audio& input, const std::string& path) {
    std::vector<std::string> changes;
    const int bits = 8 * FileSampleBytes(input.format.encoding);
    if (input.validBits > 0 && input.validBits < bits) {
        changes.push_back("the header now says " + std::to_string(bits) +
                          " bits where the input's said " + std::to_string(input.validBits));
    }
    // Written plainly: RIFF, and the plain format tag (standard output is
    // always a WAV file).
    if (path == "-" || WritesPlainWav(path)) {
        if (!input.riffForm.empty()) {
            changes.push_back("the file is now RIFF where the input's was " + input.riffForm);
        }
        if (input.extensible) {
            changes.push_back(
                std::string("the format tag is now ") +
                (IsFloat(input.format.encoding) ? "WAVE_FORMAT_IEEE_FLOAT" : "WAVE_FORMAT_PCM") +
                " where the input's was WAVE_FORMAT_EXTENSIBLE");
        }
    }
    std::string text;
    for (const std::string& change : changes) {
        text += (text.empty() ? "" : "; ") + change;
    }
    return text;
}

}  // namespace Tavstream
