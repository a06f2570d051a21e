// Windows: reading a WAV input with winmm's RIFF functions. Other containers
// are refused: the Windows build has no codec for them.
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "BadInput.h"
#include "audio/AudioCodec.h"
#include "audio/WavFormat.h"
#include "files/InputHeader.h"

namespace Tavstream {

namespace {

const char* const WavOnly =
    "tavstream for Windows reads WAV files only: RIFF WAVE with PCM or float samples";
// The chunk's size comes from the file, so it is capped before it sizes a buffer; what lies past
// the cap is not read.
constexpr DWORD MaxFormatChunk = 1024;
constexpr LONG PieceBytes = 1 << 20;

struct CloseMmio {
    void operator()(HMMIO file) const { mmioClose(file, 0); }
};
using MmioHandle = std::unique_ptr<std::remove_pointer_t<HMMIO>, CloseMmio>;

// Descends into the chunk `id` of the RIFF chunk, wherever it lies in it.
bool FindChunk(HMMIO file, const MMCKINFO& riff, FOURCC id, MMCKINFO& chunk) {
    // dwDataOffset is just after the RIFF header; its form type comes first.
    if (mmioSeek(file, static_cast<LONG>(riff.dwDataOffset + 4), SEEK_SET) < 0) {
        return false;
    }
    // The search runs forward from the current position, hence the seek to the first chunk: chunks
    // are found in whatever order they lie. On success the file stands at the chunk's first data
    // byte.
    chunk = MMCKINFO{};
    chunk.ckid = id;
    return mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
}

// The data chunk's frames, read and turned into the carrier's form as the
// Writer asks. Owns the file.
class MmioSource : public SampleSource {
public:
    // `file` must already stand at the first sample, as Read never seeks. `frames` must be what
    // the file really holds, since Read treats running short as an error.
    MmioSource(MmioHandle file, const StreamFormat& format, std::uint64_t frames, std::string name)
        : _file(std::move(file)),
          _format(format),
          _fileFrame(static_cast<std::size_t>(FileSampleBytes(format.encoding)) *
                     static_cast<std::size_t>(format.channels)),
          _left(frames),
          _name(std::move(name)) {
        // In pieces of whole frames, sized in bytes: a frame of any size
        // fits in one.
        const std::size_t pieceFrames =
            std::max<std::size_t>(1, static_cast<std::size_t>(PieceBytes) / _fileFrame);
        // For 24-bit stereo, 6 bytes a frame, 1048576 / 6 gives 174762 frames, a buffer of 1048572
        // bytes.
        _piece.resize(pieceFrames * _fileFrame);
    }

    // Fills whole carrier frames only and returns the bytes written: 0 at the end, or when `count`
    // is less than one frame.
    std::size_t Read(char* out, std::size_t count) override {
        const auto carrierFrame = static_cast<std::size_t>(_format.FrameBytes());
        // The limit by `_left` keeps the read from running on into chunks that follow the samples.
        std::size_t frames = std::min<std::uint64_t>(count / carrierFrame, _left);
        std::size_t done = 0;
        while (frames > 0) {
            const std::size_t piece = std::min(frames, _piece.size() / _fileFrame);
            const auto bytes = static_cast<LONG>(piece * _fileFrame);
            if (mmioRead(_file.get(), reinterpret_cast<HPSTR>(_piece.data()), bytes) != bytes) {
                throw std::runtime_error("cannot read input " + _name + ": a read failed");
            }
            // Takes a count of samples, not frames. The output advances by the carrier's frame
            // size, which may differ from the file's.
            FileToCarrier(_format.encoding, _piece.data(),
                          piece * static_cast<std::size_t>(_format.channels), out + done);
            done += piece * carrierFrame;
            frames -= piece;
            _left -= piece;
        }
        return done;
    }

private:
    MmioHandle _file;
    StreamFormat _format;
    std::size_t _fileFrame;
    // Frames not yet read from the file.
    std::uint64_t _left;
    std::string _name;
    std::vector<unsigned char> _piece;
};

// Reads the header and leaves the file at the first sample for MmioSource. `handle` keeps
// ownership until the end, so each throw on the way closes the file; `file` is just a borrowed
// view of it.
Audio Decode(MmioHandle handle, const std::string& source, const std::string& name) {
    HMMIO file = handle.get();
    const std::string cannot = "cannot read input " + name + ": ";
    MMCKINFO riff{};
    if (mmioDescend(file, &riff, nullptr, 0) != MMSYSERR_NOERROR || riff.ckid != FOURCC_RIFF ||
        riff.fccType != mmioFOURCC('W', 'A', 'V', 'E')) {
        throw BadInput(cannot + "not a WAV file (" + WavOnly + ")");
    }

    MMCKINFO chunk{};
    if (!FindChunk(file, riff, mmioFOURCC('f', 'm', 't', ' '), chunk)) {
        throw BadInput(cannot + "the WAV file has no format chunk");
    }
    std::vector<unsigned char> fmt(std::min(chunk.cksize, MaxFormatChunk));
    if (mmioRead(file, reinterpret_cast<HPSTR>(fmt.data()), static_cast<LONG>(fmt.size())) !=
        static_cast<LONG>(fmt.size())) {
        throw BadInput(cannot + "its format chunk is cut short");
    }
    const HeaderFault fault = ImpossibleWavFormat(fmt.data(), fmt.size(), false);
    if (!fault.field.empty()) {
        throw BadInput(ImpossibleHeaderNote(name, fault.field, fault.why));
    }
    Audio audio;
    audio.source = source;
    const std::string unsupported = ParseFormatChunk(fmt, audio.format);
    if (!unsupported.empty()) {
        throw BadInput("unsupported sample format in " + name + ": " + unsupported +
                       " (tavstream carries 8-, 16-, 24- and 32-bit PCM and float samples)");
    }

    if (!FindChunk(file, riff, mmioFOURCC('d', 'a', 't', 'a'), chunk)) {
        throw BadInput(cannot + "the WAV file has no data chunk");
    }
    // Seeking to the end gives the file's size; the second seek must follow, because MmioSource
    // reads on from wherever the file stands.
    const LONG end = mmioSeek(file, 0, SEEK_END);
    if (end < 0 || mmioSeek(file, static_cast<LONG>(chunk.dwDataOffset), SEEK_SET) < 0) {
        throw BadInput(cannot + "cannot seek in it");
    }
    const auto present = static_cast<std::uint64_t>(std::max<LONG>(0, end - chunk.dwDataOffset));
    // 0 and all ones are what a writer leaves that did not know the length
    // yet: the samples then run to the end of the file.
    const bool lengthKnown = chunk.cksize != 0 && chunk.cksize != 0xffffffffu;
    // With the length unknown, declared equals present, so no truncation is reported below.
    const std::uint64_t declared = lengthKnown ? chunk.cksize : present;

    const auto fileFrameBytes =
        static_cast<std::uint64_t>(FileSampleBytes(audio.format.encoding) * audio.format.channels);
    // Say the header declares 1000 bytes, 610 are present and a frame takes 4: 152 frames are
    // held, 2 bytes are dropped, and 250 frames were promised, so a truncation is noted as well.
    const std::uint64_t heldFrames = std::min(declared, present) / fileFrameBytes;
    const auto frameBytes = static_cast<std::uint64_t>(audio.format.FrameBytes());
    if (heldFrames * frameBytes > static_cast<std::uint64_t>(MaxStreamBytes)) {
        throw BadInput(TooLongNote(name));
    }
    // In carrier bytes, the unit Read hands out, not the bytes the samples take in the file.
    audio.length = static_cast<std::int64_t>(heldFrames * frameBytes);
    NoteFormatChunk(fmt.data(), fmt.size(), audio);

    const std::uint64_t dropped = std::min(declared, present) - heldFrames * fileFrameBytes;
    if (dropped > 0) {
        audio.droppedBytes = static_cast<std::int64_t>(dropped);
        audio.partialFrame =
            PartialFrameNote(name, audio.droppedBytes, static_cast<std::int64_t>(fileFrameBytes));
    }
    // Compared in whole frames: a header that itself declares a partial last frame, all of it
    // present, gives dropped bytes but no truncation.
    const std::uint64_t promisedFrames = declared / fileFrameBytes;
    if (promisedFrames > heldFrames) {
        audio.truncation =
            TruncationNote(name, static_cast<std::int64_t>(promisedFrames),
                           static_cast<std::int64_t>(heldFrames), audio.format.sampleRate);
    }
    // Moves the handle away, so `file` must not be used to read or seek after this.
    audio.samples = std::make_unique<MmioSource>(std::move(handle), audio.format, heldFrames, name);
    return audio;
}

}  // namespace

const char* const InputUsage = "a WAV file with 8/16/24/32-bit PCM or float\nsamples";

Audio DecodeFile(const std::string& path, const std::string& name) {
    std::string mutablePath = path;  // mmioOpenA takes a char*
    // MMIO_ALLOCBUF makes winmm buffer the reads, which helps with the small ones of the header.
    MmioHandle file(mmioOpenA(&mutablePath[0], nullptr, MMIO_READ | MMIO_ALLOCBUF));
    if (!file) {
        throw BadInput("cannot read input " + name + ": it cannot be opened");
    }
    return Decode(std::move(file), path, name);
}

}  // namespace Tavstream
