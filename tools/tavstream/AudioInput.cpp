// Reading the input with libsndfile, in the sample type that carries its
// format exactly.
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "Audio.h"
#include "BadInput.h"
#include "HostPlatform.h"
#include "InputHeader.h"

namespace Tavstream {

namespace {

// Larger inputs are refused rather than held in memory: the Reader checks
// every byte against the input, so the whole input stays loaded.
constexpr std::size_t MaxInputBytes = std::size_t{1} << 30;

struct CloseSndfile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, CloseSndfile>;

// Lossless formats only: a lossy one (Vorbis, MP3, ADPCM, ...) decoded and
// encoded again would not give back the input's samples.
bool CarrierFor(int subtype, Carrier& carrier) {
    switch (subtype) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_ALAC_16:
            carrier = Carrier::Int16;
            return true;
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_ALAC_20:
        case SF_FORMAT_ALAC_24:
        case SF_FORMAT_ALAC_32:
            carrier = Carrier::Int32;
            return true;
        case SF_FORMAT_FLOAT:
            carrier = Carrier::Float;
            return true;
        case SF_FORMAT_DOUBLE:
            carrier = Carrier::Double;
            return true;
        default:
            return false;
    }
}

std::string SubtypeName(int subtype) {
    SF_FORMAT_INFO info{};
    info.format = subtype;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
        return info.name;
    }
    char unknown[32];
    std::snprintf(unknown, sizeof unknown, "subtype 0x%04x", subtype);
    return unknown;
}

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

std::string Frames(sf_count_t frames, int sampleRate) {
    char text[96];
    std::snprintf(text, sizeof text, "%.3f s (%lld frames)",
                  static_cast<double>(frames) / sampleRate, static_cast<long long>(frames));
    return text;
}

// `name` as messages quote it: "'x.wav'", or "standard input".
Audio Decode(SNDFILE* file, const SF_INFO& info, const std::string& source, const std::string& name,
             const ReadAt& readAt) {
    Audio audio;
    audio.source = source;
    audio.format.sampleRate = info.samplerate;
    audio.format.channels = info.channels;
    audio.format.fileFormat = info.format;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if (info.channels <= 0 || info.samplerate <= 0 || !CarrierFor(subtype, audio.format.carrier)) {
        throw BadInput("unsupported sample format in " + name + ": " + SubtypeName(subtype) +
                       " (tavstream carries 8-, 16-, 24- and 32-bit PCM and float samples)");
    }

    // Chunks until the end, since some formats do not know their length.
    const std::size_t frameBytes = static_cast<std::size_t>(audio.format.FrameBytes());
    const sf_count_t chunkFrames = 65536;
    for (;;) {
        const std::size_t start = audio.bytes.size();
        audio.bytes.resize(start + chunkFrames * frameBytes);
        const sf_count_t got =
            ReadFrames(file, audio.format.carrier, audio.bytes.data() + start, chunkFrames);
        audio.bytes.resize(start + static_cast<std::size_t>(got > 0 ? got : 0) * frameBytes);
        if (audio.bytes.size() > MaxInputBytes) {
            throw BadInput("input " + name + " is too long (more than 1 GiB of samples)");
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
        throw BadInput("cannot read input " + name + ": " + sf_strerror(file));
    }
    if (truncated) {
        audio.truncation = "input " + name + " is truncated: its header promises " +
                           Frames(promised, info.samplerate) + ", it holds " +
                           Frames(held, info.samplerate) + "; streaming what is there";
    }
    return audio;
}

// Standard input, read whole into memory and handed to libsndfile as a
// seekable file: every container it reads works, not only the few it can
// parse from a pipe.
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

Audio LoadStandardInput() {
    const std::string name = "'-' (standard input)";
    if (StdinIsTerminal()) {
        throw BadInput(
            "cannot read input '-': standard input is a terminal (pipe or redirect "
            "an audio file into it)");
    }
    SetStdinBinary();
    // Room for a header beyond the samples tavstream holds at most.
    const std::size_t limit = MaxInputBytes + (std::size_t{16} << 20);
    std::vector<char> bytes;
    std::vector<char> chunk(std::size_t{1} << 20);
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stdin);
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
        if (bytes.size() > limit) {
            throw BadInput("input " + name + " is too long (more than 1 GiB of samples)");
        }
        if (got < chunk.size()) {
            break;
        }
    }
    if (std::ferror(stdin)) {
        throw BadInput("cannot read input " + name + ": " + std::strerror(errno));
    }

    MemoryFile memory{&bytes};
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SF_INFO info{};
    SndfileHandle file(sf_open_virtual(&io, SFM_READ, &info, &memory));
    if (!file) {
        throw BadInput("cannot read input " + name + ": " + sf_strerror(nullptr));
    }
    const ReadAt readAt = [&bytes](std::int64_t offset, unsigned char* out, std::size_t count) {
        if (offset < 0 || static_cast<std::size_t>(offset) + count > bytes.size()) {
            return false;
        }
        std::memcpy(out, bytes.data() + offset, count);
        return true;
    };
    return Decode(file.get(), info, "standard input", name, readAt);
}

}  // namespace

int StreamFormat::SampleBytes() const {
    switch (carrier) {
        case Carrier::Int16:
            return 2;
        case Carrier::Int32:
        case Carrier::Float:
            return 4;
        case Carrier::Double:
        default:
            return 8;
    }
}

std::string StreamFormat::Describe() const {
    return std::to_string(sampleRate) + " Hz, " + std::to_string(channels) + " ch, " +
           SubtypeName(fileFormat & SF_FORMAT_SUBMASK);
}

Audio LoadAudioFile(const std::string& path) {
    if (path == "-") {
        return LoadStandardInput();
    }
    // libsndfile's own words for these two are less plain.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        throw BadInput("cannot read input '" + path + "': no such file");
    }
    if (std::filesystem::is_directory(status)) {
        throw BadInput("cannot read input '" + path + "': it is a directory");
    }

    SF_INFO info{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        throw BadInput("cannot read input '" + path + "': " + sf_strerror(nullptr));
    }
    std::ifstream raw(path, std::ios::binary);
    const ReadAt readAt = [&raw](std::int64_t offset, unsigned char* out, std::size_t count) {
        raw.clear();
        raw.seekg(offset);
        raw.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
        return raw.gcount() == static_cast<std::streamsize>(count);
    };
    return Decode(file.get(), info, path, "'" + path + "'", readAt);
}

}  // namespace Tavstream
