// Linux: reading the input with libsndfile, in the sample type that carries
// its format exactly.
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "BadInput.h"
#include "audio/AudioCodec.h"
#include "audio/SndfileFormat.h"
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

Audio Decode(SNDFILE* file, const SF_INFO& info, const std::string& source, const std::string& name,
             const ReadAt& readAt, std::int64_t length) {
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

    // Chunks until the end, since some formats do not know their length.
    const Carrier carrier = audio.format.CarrierType();
    const std::size_t frameBytes = static_cast<std::size_t>(audio.format.FrameBytes());
    const sf_count_t chunkFrames = 65536;
    for (;;) {
        const std::size_t start = audio.bytes.size();
        audio.bytes.resize(start + chunkFrames * frameBytes);
        const sf_count_t got = ReadFrames(file, carrier, audio.bytes.data() + start, chunkFrames);
        audio.bytes.resize(start + static_cast<std::size_t>(got > 0 ? got : 0) * frameBytes);
        if (audio.bytes.size() > MaxStreamBytes) {
            throw BadInput(TooLongNote(name));
        }
        if (got < chunkFrames) {
            break;
        }
    }

    const auto held = static_cast<sf_count_t>(audio.bytes.size() / frameBytes);
    const sf_count_t promised = PromisedFrames(info, readAt);
    const bool truncated = promised > held;
    // A decoder that runs out of data mid-frame reports an error: a
    // truncated input is streamed as far as it goes, anything else refused.
    if (sf_error(file) != SF_ERR_NO_ERROR && !truncated) {
        throw BadInput("cannot read input " + name + ": " + SndfileReason(file));
    }
    if (truncated) {
        audio.truncation = TruncationNote(name, promised, held, info.samplerate);
    }
    const std::int64_t fileFrameBytes =
        static_cast<std::int64_t>(FileSampleBytes(subtype)) * info.channels;
    audio.droppedBytes = PartialFrameBytes(readAt, length, fileFrameBytes, held);
    if (audio.droppedBytes > 0) {
        audio.partialFrame = PartialFrameNote(name, audio.droppedBytes, fileFrameBytes);
    }
    return audio;
}

// Bytes in memory handed to libsndfile as a seekable file.
struct MemoryFile {
    const std::vector<char>* bytes;
    sf_count_t position = 0;

    sf_count_t Length() const { return static_cast<sf_count_t>(bytes->size()); }
};

sf_count_t MemoryLength(void* user) { return static_cast<MemoryFile*>(user)->Length(); }

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? file->position
                            : whence == SEEK_END ? file->Length()
                                                 : 0;
    const sf_count_t target = base + offset;
    if (target < 0 || target > file->Length()) {
        return -1;
    }
    file->position = target;
    return target;
}

sf_count_t MemoryRead(void* out, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t got =
        std::max<sf_count_t>(0, std::min<sf_count_t>(count, file->Length() - file->position));
    std::memcpy(out, file->bytes->data() + file->position, static_cast<std::size_t>(got));
    file->position += got;
    return got;
}

sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

}  // namespace

const char* const InputUsage =
    "any file libsndfile reads: WAV, FLAC, AIFF, ...; 8/16/24/32-bit PCM or\nfloat samples";

Audio DecodeMemory(const std::vector<char>& bytes, const std::string& source,
                   const std::string& name) {
    const ReadAt readAt = [&bytes](std::int64_t offset, unsigned char* out, std::size_t count) {
        if (offset < 0 || static_cast<std::size_t>(offset) + count > bytes.size()) {
            return false;
        }
        std::memcpy(out, bytes.data() + offset, count);
        return true;
    };
    RefuseImpossibleHeader(readAt, name);
    MemoryFile memory{&bytes};
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SF_INFO info{};
    SndfileHandle file(sf_open_virtual(&io, SFM_READ, &info, &memory));
    if (!file) {
        throw BadInput("cannot read input " + name + ": " + SndfileReason(nullptr));
    }
    return Decode(file.get(), info, source, name, readAt, static_cast<std::int64_t>(bytes.size()));
}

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
    return Decode(file.get(), info, path, name, readAt,
                  error ? 0 : static_cast<std::int64_t>(length));
}

}  // namespace Tavstream
