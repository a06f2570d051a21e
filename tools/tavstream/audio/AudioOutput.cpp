#include "audio/AudioOutput.h"

#include <stdexcept>

namespace Tavstream {

AudioOutput::AudioOutput(const std::string& path, const StreamFormat& format)
    : _file(path, "output", true),
      _format(format),
      _encoder(OpenEncoder(_file.TempPath(), path, format)) {}

AudioOutput::~AudioOutput() { Discard(); }

void AudioOutput::Discard() {
    // The encoder closes the file first: Windows cannot remove an open one.
    _encoder.reset();
    _file.Discard();
}

void AudioOutput::Write(const std::vector<char>& bytes) {
    if (bytes.size() % static_cast<std::size_t>(_format.FrameBytes()) != 0) {
        throw std::runtime_error("the Reader's output ends in the middle of a frame");
    }
    _encoder->Write(bytes);
}

}  // namespace Tavstream
