// A WAV file written as the audio comes, by tavstream itself: to a file
// (every WAV output of the Windows build), whose header is patched after
// each write so that a killed run leaves a file that says what it holds; or
// to standard output (both builds), header first with the sizes of a stream
// whose length is not known yet, then the samples as they are read.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "BadInput.h"
#include "audio/AudioCodec.h"
#include "audio/WavFormat.h"
#include "platform/HostPlatform.h"

namespace Tavstream {

namespace {

// Samples are turned into the file's form in pieces of about this size (a
// piece is one frame at least: frames of any size stream).
constexpr std::size_t PieceBytes = std::size_t{64} << 10;
// A RIFF file's sizes are 32-bit.
constexpr std::int64_t MaxDataBytes = 0xffffffffLL - 64;

class WavWriter : public AudioEncoder {
public:
    // `file` is closed by the writer, unless it is standard output.
    WavWriter(std::FILE* file, bool isStdout, std::string name, const StreamFormat& format)
        : _file(file),
          _isStdout(isStdout),
          _name(std::move(name)),
          _format(format),
          _carrierFrame(static_cast<std::size_t>(format.FrameBytes())),
          _fileFrame(static_cast<std::size_t>(format.channels) *
                     static_cast<std::size_t>(FileSampleBytes(format.encoding))) {
        const std::size_t frames = std::max<std::size_t>(1, PieceBytes / _fileFrame);
        _piece.resize(frames * _fileFrame);
        const std::vector<unsigned char> header = MakeWavHeader(format, isStdout ? -1 : 0);
        try {
            Put(header.data(), header.size());
            Flush();
        } catch (...) {
            Close();  // no destructor for an object never made
            throw;
        }
    }
    ~WavWriter() override { Close(); }

    void Write(const char* data, std::size_t bytes) override {
        const std::size_t frames = bytes / _carrierFrame;
        const std::size_t pieceFrames = _piece.size() / _fileFrame;
        for (std::size_t done = 0; done < frames;) {
            const std::size_t count = std::min(pieceFrames, frames - done);
            CarrierToFile(_format.encoding, data + done * _carrierFrame,
                          count * static_cast<std::size_t>(_format.channels), _piece.data());
            // A stream's sizes say nothing: it may go on.
            if (!_isStdout &&
                _dataBytes + static_cast<std::int64_t>(count * _fileFrame) > MaxDataBytes) {
                throw std::runtime_error("cannot write " + _name +
                                         ": a WAV file holds at most 4 GiB of samples");
            }
            Put(_piece.data(), count * _fileFrame);
            _dataBytes += static_cast<std::int64_t>(count * _fileFrame);
            done += count;
        }
        if (_isStdout) {
            Flush();  // live: the reader of the pipe gets it now
        } else {
            PatchSizes();
        }
    }

    std::int64_t MaxFrames() const override {
        return _isStdout ? -1 : MaxDataBytes / static_cast<std::int64_t>(_fileFrame);
    }

    void Finish() override {
        if (_dataBytes % 2 != 0) {
            const unsigned char pad = 0;
            Put(&pad, 1);
        }
        if (!_isStdout) {
            PatchSizes();
        }
        Flush();
        const bool closed = Close();
        if (!closed) {
            Fail();
        }
    }

private:
    void Put(const void* bytes, std::size_t count) {
        if (count > 0 && std::fwrite(bytes, 1, count, _file) != count) {
            Fail();
        }
    }
    void Flush() {
        if (std::fflush(_file) != 0) {
            Fail();
        }
    }
    // The sizes of what is written so far, where the header keeps them.
    void PatchSizes() {
        const std::vector<unsigned char> header = MakeWavHeader(_format, _dataBytes);
        if (std::fseek(_file, 0, SEEK_SET) != 0) {
            Fail();
        }
        Put(header.data(), header.size());
        if (std::fseek(_file, 0, SEEK_END) != 0) {
            Fail();
        }
        Flush();
    }
    bool Close() {
        if (_file == nullptr || _isStdout) {
            _file = nullptr;
            return true;
        }
        const bool closed = std::fclose(_file) == 0;
        _file = nullptr;
        return closed;
    }
    // The reason is taken first, before anything can touch errno (or, on
    // Windows, the system's last error): a reader of standard output that
    // went away is said in tavstream's words on both builds.
    [[noreturn]] void Fail() const {
        const std::string reason = _isStdout ? StdoutWriteError() : std::strerror(errno);
        throw std::runtime_error("cannot write " + _name + ": " + reason);
    }

    std::FILE* _file;
    bool _isStdout;
    std::string _name;
    StreamFormat _format;
    std::size_t _carrierFrame;
    std::size_t _fileFrame;
    std::int64_t _dataBytes = 0;
    std::vector<unsigned char> _piece;
};

}  // namespace

std::unique_ptr<AudioEncoder> OpenWavWriter(const std::string& tempPath,
                                            const std::string& finalPath,
                                            const StreamFormat& format) {
    std::FILE* file = std::fopen(tempPath.c_str(), "wb");
    if (file == nullptr) {
        throw BadInput("cannot write output '" + finalPath + "': " + std::strerror(errno));
    }
    return std::make_unique<WavWriter>(file, false, "output '" + finalPath + "'", format);
}

std::unique_ptr<AudioEncoder> OpenStdoutEncoder(const StreamFormat& format) {
    if (!WavCanHold(format.encoding)) {
        throw BadInput("cannot write " + format.Describe() +
                       " to standard output: WAV files cannot hold it");
    }
    SetStdoutBinary();
    return std::make_unique<WavWriter>(stdout, true, "to standard output", format);
}

}  // namespace Tavstream
