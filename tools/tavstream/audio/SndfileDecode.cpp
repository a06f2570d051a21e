// Linux: reading the input with libsndfile, in the sample type that carries
// its format exactly.
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

#include "BadInput.h"
#include "audio/AudioCodec.h"
#include "audio/SndfileFormat.h"
#include "audio/WavFormat.h"
#include "files/InputHeader.h"

namespace Tavstream {

namespace {

struct CloseSndfile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, CloseSndfile>;

sf_count_t ReadFrames(SNDFILE* file, Carrier carrier, char* out, sf_count_t frames) {
    switch (carrier) {
        case Carrier::Int16:
            return sf_readf_short(file, reinterpret_cast<short*>(out), frames);
        case Carrier::Int32:
            return sf_readf_int(file, reinterpret_cast<int*>(out), frames);
        case Carrier::Float:
            return sf_readf_float(file, reinterpret_cast<float*>(out), frames);
        case Carrier::Double:
        default:
            return sf_readf_double(file, reinterpret_cast<double*>(out), frames);
    }
}

// Bytes per sample in the file, for the formats whose header gives the
// length of the samples in bytes; 0 for the others.
int FileSampleBytes(int subtype) {
    switch (subtype) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

// The frames the header promised, or -1 when it does not say.
sf_count_t PromisedFrames(const SF_INFO& info, const ReadAt& readAt) {
    const int sampleBytes = FileSampleBytes(info.format & SF_FORMAT_SUBMASK);
    const std::int64_t declared = DeclaredDataBytes(readAt);
    if (declared > 0 && sampleBytes > 0) {
        return declared / (static_cast<std::int64_t>(sampleBytes) * info.channels);
    }
    // Other containers (FLAC, ...) give libsndfile the count in the header.
    if (info.frames > 0 && info.frames < SF_COUNT_MAX) {
        return info.frames;
    }
    return -1;
}

// The bytes of samples the input holds past its last whole frame of
// `frameBytes`: libsndfile reads whole frames and drops them without a word.
std::int64_t PartialFrameBytes(const ReadAt& readAt, std::int64_t length, std::int64_t frameBytes,
                               sf_count_t heldFrames) {
    const DataChunk data = FindDataChunk(readAt);
    if (data.start < 0 || frameBytes <= 0) {
        return 0;
    }
    std::int64_t present = std::max<std::int64_t>(0, length - data.start);
    if (data.declared > 0) {
        present = std::min(present, data.declared);
    }
    const std::int64_t dropped = present - static_cast<std::int64_t>(heldFrames) * frameBytes;
    return dropped > 0 && dropped < frameBytes ? dropped : 0;
}

// libsndfile's own limits (SF_MAX_CHANNELS in its sources) and decoders.
constexpr std::uint64_t SndfileMaxChannels = 1024;
constexpr int SndfileMaxPcmBits = 32;

// In tavstream's words what libsndfile would call an internal error, an
// unimplemented format or a missing data chunk.
void RefuseImpossibleHeader(const ReadAt& readAt, const std::string& name) {
    const HeaderFault fault = ImpossibleWavFormat(readAt);
    if (!fault.field.empty()) {
        throw BadInput(ImpossibleHeaderNote(name, fault.field, fault.why));
    }
    const std::string samples = UnreadableWavSamples(readAt, SndfileMaxPcmBits);
    if (!samples.empty()) {
        throw BadInput("unsupported sample format in " + name + ": " + samples +
                       " (tavstream carries 8-, 16-, 24- and 32-bit PCM and float samples)");
    }
    const std::uint64_t channels = DeclaredChannels(readAt);
    if (channels > SndfileMaxChannels) {
        throw BadInput(ImpossibleHeaderNote(name, std::to_string(channels) + " channels",
                                            "libsndfile, which reads it, takes at most " +
                                                std::to_string(SndfileMaxChannels) + " channels"));
    }
}

constexpr std::size_t ReadAheadBytes = std::size_t{64} << 10;

// The samples, read as the Writer asks. Owns the file.
class SndfileSource : public SampleSource {
public:
    SndfileSource(SndfileHandle file, Carrier carrier, std::size_t frameBytes, std::string name)
        : _file(std::move(file)),
          _carrier(carrier),
          _frameBytes(frameBytes),
          _name(std::move(name)) {}

    // Through a buffer of a few tens of kilobytes: libsndfile makes a system
    // call per read, and a block may be a few hundred bytes.
    std::size_t Read(char* out, std::size_t count) override {
        count -= count % _frameBytes;
        std::size_t done = 0;
        while (done < count) {
            if (_next == _held.size() && !Refill()) {
                break;
            }
            const std::size_t piece = std::min(count - done, _held.size() - _next);
            std::memcpy(out + done, _held.data() + _next, piece);
            _next += piece;
            done += piece;
        }
        return done;
    }

    // The header promised more than the file holds: the error at its end
    // is that, already said.
    void ExpectTruncation() { _truncationKnown = true; }

private:
    SndfileHandle _file;
    Carrier _carrier;
    std::size_t _frameBytes;
    std::string _name;
    std::vector<char> _held;  // read ahead, from _next on not yet handed out
    std::size_t _next = 0;
    bool _ended = false;
    bool _truncationKnown = false;

    // False at the end of the samples.
    bool Refill() {
        const std::size_t frames = std::max<std::size_t>(1, ReadAheadBytes / _frameBytes);
        _held.resize(frames * _frameBytes);
        _next = 0;
        std::size_t filled = 0;
        // libsndfile may return fewer than asked before the end (a FLAC
        // block at a time): only 0 ends the samples.
        while (filled < _held.size() && !_ended) {
            const sf_count_t got =
                ReadFrames(_file.get(), _carrier, _held.data() + filled,
                           static_cast<sf_count_t>((_held.size() - filled) / _frameBytes));
            if (got <= 0) {
                _ended = true;
                // A decoder that runs out of data mid-frame reports an
                // error: a truncated input is streamed as far as it goes.
                if (sf_error(_file.get()) != SF_ERR_NO_ERROR && !_truncationKnown) {
                    throw std::runtime_error("cannot read input " + _name + ": " +
                                             SndfileReason(_file.get()));
                }
                break;
            }
            filled += static_cast<std::size_t>(got) * _frameBytes;
        }
        _held.resize(filled);
        return filled > 0;
    }
};

// A WAV input's header beyond what libsndfile reports: its RIFF form, and a
// WAVE_FORMAT_EXTENSIBLE format with fewer valid bits than its container.
void NoteWavHeader(const ReadAt& readAt, Audio& audio) {
    unsigned char head[12];
    if (!readAt(0, head, sizeof head) || std::memcmp(head + 8, "WAVE", 4) != 0) {
        return;
    }
    const std::string form(reinterpret_cast<const char*>(head), 4);
    if (form != "RIFF") {
        audio.riffForm = form;
    }
    // The chunks after the form type, each padded to an even length.
    std::int64_t offset = 12;
    for (int chunks = 0; chunks < 64; ++chunks) {
        unsigned char chunk[8];
        if (!readAt(offset, chunk, sizeof chunk)) {
            return;
        }
        const std::uint32_t size = static_cast<std::uint32_t>(chunk[4]) |
                                   (static_cast<std::uint32_t>(chunk[5]) << 8) |
                                   (static_cast<std::uint32_t>(chunk[6]) << 16) |
                                   (static_cast<std::uint32_t>(chunk[7]) << 24);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            std::vector<unsigned char> fmt(std::min<std::uint32_t>(size, 64));
            if (readAt(offset + 8, fmt.data(), fmt.size())) {
                NoteFormatChunk(fmt.data(), fmt.size(), audio);
            }
            return;
        }
        offset += 8 + static_cast<std::int64_t>(size) + (size & 1);
    }
}

Audio Decode(SndfileHandle file, const SF_INFO& info, const std::string& source,
             const std::string& name, const ReadAt& readAt, std::int64_t length) {
    Audio audio;
    audio.source = source;
    audio.format.sampleRate = info.samplerate;
    audio.format.channels = info.channels;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if (info.channels <= 0 || info.samplerate <= 0 ||
        !EncodingOfSubtype(subtype, audio.format.encoding)) {
        throw BadInput("unsupported sample format in " + name + ": " + SubtypeName(subtype) +
                       " (tavstream carries 8-, 16-, 24- and 32-bit PCM and float samples)");
    }
    NoteWavHeader(readAt, audio);

    // The frames the file holds, from its size where the header gives the
    // samples' length in bytes, else as libsndfile counts them; -1 when
    // neither knows (only the end will tell).
    const auto frameBytes = static_cast<std::int64_t>(audio.format.FrameBytes());
    const std::int64_t fileFrameBytes =
        static_cast<std::int64_t>(FileSampleBytes(subtype)) * info.channels;
    const DataChunk data = FindDataChunk(readAt);
    std::int64_t held = -1;
    if (data.start >= 0 && fileFrameBytes > 0) {
        std::int64_t present = std::max<std::int64_t>(0, length - data.start);
        if (data.declared > 0) {
            present = std::min(present, data.declared);
        }
        held = present / fileFrameBytes;
        audio.droppedBytes = PartialFrameBytes(readAt, length, fileFrameBytes, held);
        if (audio.droppedBytes > 0) {
            audio.partialFrame = PartialFrameNote(name, audio.droppedBytes, fileFrameBytes);
        }
    } else if (info.frames >= 0 && info.frames < SF_COUNT_MAX) {
        held = info.frames;
    }
    if (held >= 0 && held > MaxStreamBytes / frameBytes) {
        throw BadInput(TooLongNote(name));
    }
    audio.length = held >= 0 ? held * frameBytes : -1;

    auto samples = std::make_unique<SndfileSource>(std::move(file), audio.format.CarrierType(),
                                                   static_cast<std::size_t>(frameBytes), name);
    const sf_count_t promised = PromisedFrames(info, readAt);
    if (held >= 0 && promised > held) {
        audio.truncation = TruncationNote(name, promised, held, info.samplerate);
        samples->ExpectTruncation();
    }
    audio.samples = std::move(samples);
    return audio;
}

}  // namespace

const char* const InputUsage =
    "any file libsndfile reads: WAV, FLAC, AIFF, ...; 8/16/24/32-bit PCM or\nfloat samples";

Audio DecodeFile(const std::string& path, const std::string& name) {
    std::ifstream raw(path, std::ios::binary);
    const ReadAt readAt = [&raw](std::int64_t offset, unsigned char* out, std::size_t count) {
        raw.clear();
        raw.seekg(offset);
        raw.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
        return raw.gcount() == static_cast<std::streamsize>(count);
    };
    RefuseImpossibleHeader(readAt, name);
    SF_INFO info{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        throw BadInput("cannot read input " + name + ": " + SndfileReason(nullptr));
    }
    std::error_code error;
    const auto length = std::filesystem::file_size(path, error);
    return Decode(std::move(file), info, path, name, readAt,
                  error ? 0 : static_cast<std::int64_t>(length));
}

}  // namespace Tavstream
