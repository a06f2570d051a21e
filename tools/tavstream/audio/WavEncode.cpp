// Windows: writing the output as WAV with winmm's RIFF functions.
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "BadInput.h"
#include "audio/AudioCodec.h"
#include "audio/WavFormat.h"

namespace Tavstream {

namespace {

constexpr std::size_t PieceFrames = 65536;

// "" for a path without an extension, else the extension in lower case.
std::string Extension(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of("/\\:");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

class WavEncoder : public AudioEncoder {
public:
    WavEncoder(HMMIO file, std::string finalPath, const StreamFormat& format)
        : _file(file), _finalPath(std::move(finalPath)), _format(format) {}
    ~WavEncoder() override {
        if (_file != nullptr) {
            mmioClose(_file, 0);
        }
    }

    void Write(const std::vector<char>& bytes) override {
        const std::size_t frames = bytes.size() / static_cast<std::size_t>(_format.FrameBytes());
        const std::vector<unsigned char> fmt = MakeFormatChunk(_format);

        MMCKINFO riff{};
        riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        Check(mmioCreateChunk(_file, &riff, MMIO_CREATERIFF) == MMSYSERR_NOERROR);
        WriteChunk(mmioFOURCC('f', 'm', 't', ' '), fmt.data(), fmt.size());
        if (IsFloat(_format.encoding)) {
            // Every format but PCM has its length in frames in a fact chunk.
            const auto length = static_cast<std::uint32_t>(frames);
            const unsigned char fact[4] = {
                static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
            WriteChunk(mmioFOURCC('f', 'a', 'c', 't'), fact, sizeof fact);
        }

        MMCKINFO data{};
        data.ckid = mmioFOURCC('d', 'a', 't', 'a');
        Check(mmioCreateChunk(_file, &data, 0) == MMSYSERR_NOERROR);
        const std::size_t channels = static_cast<std::size_t>(_format.channels);
        const std::size_t carrierFrame = static_cast<std::size_t>(_format.FrameBytes());
        const std::size_t fileFrame = channels * FileSampleBytes(_format.encoding);
        std::vector<unsigned char> piece(PieceFrames * fileFrame);
        for (std::size_t done = 0; done < frames;) {
            const std::size_t count = std::min(PieceFrames, frames - done);
            CarrierToFile(_format.encoding, bytes.data() + done * carrierFrame, count * channels,
                          piece.data());
            const auto size = static_cast<LONG>(count * fileFrame);
            Check(mmioWrite(_file, reinterpret_cast<const char*>(piece.data()), size) == size);
            done += count;
        }
        // Ascending writes each chunk's length into its header (and pads an
        // odd one).
        Check(mmioAscend(_file, &data, 0) == MMSYSERR_NOERROR);
        Check(mmioAscend(_file, &riff, 0) == MMSYSERR_NOERROR);
        const MMRESULT closed = mmioClose(_file, 0);
        _file = nullptr;
        Check(closed == MMSYSERR_NOERROR);
    }

private:
    void WriteChunk(FOURCC id, const unsigned char* bytes, std::size_t size) {
        MMCKINFO chunk{};
        chunk.ckid = id;
        Check(mmioCreateChunk(_file, &chunk, 0) == MMSYSERR_NOERROR);
        Check(mmioWrite(_file, reinterpret_cast<const char*>(bytes), static_cast<LONG>(size)) ==
              static_cast<LONG>(size));
        Check(mmioAscend(_file, &chunk, 0) == MMSYSERR_NOERROR);
    }

    void Check(bool done) const {
        if (!done) {
            throw std::runtime_error("cannot write output '" + _finalPath + "'");
        }
    }

    HMMIO _file;
    std::string _finalPath;
    StreamFormat _format;
};

}  // namespace

const char* const OutputUsage = "                       a WAV file (.wav, or no extension)\n";

std::unique_ptr<AudioEncoder> OpenEncoder(const std::string& tempPath, const std::string& finalPath,
                                          const StreamFormat& format) {
    const std::string extension = Extension(finalPath);
    if (!extension.empty() && extension != ".wav") {
        throw BadInput("bad value for --output: cannot write '" + extension +
                       "' files (tavstream for Windows writes WAV files only: .wav)");
    }
    std::string mutablePath = tempPath;  // mmioOpenA takes a char*
    HMMIO file = mmioOpenA(&mutablePath[0], nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    if (file == nullptr) {
        throw BadInput("cannot write output '" + finalPath + "': it cannot be opened");
    }
    return std::make_unique<WavEncoder>(file, finalPath, format);
}

}  // namespace Tavstream
