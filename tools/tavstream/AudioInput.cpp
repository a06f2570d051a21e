// Reading the input with libsndfile, in the sample type that carries its
// format exactly.
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "Audio.h"
#include "BadInput.h"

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

    Audio audio;
    audio.source = path;
    audio.format.sampleRate = info.samplerate;
    audio.format.channels = info.channels;
    audio.format.fileFormat = info.format;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if (info.channels <= 0 || info.samplerate <= 0 || !CarrierFor(subtype, audio.format.carrier)) {
        throw BadInput("unsupported sample format in '" + path + "': " + SubtypeName(subtype) +
                       " (tavstream carries 8-, 16-, 24- and 32-bit PCM and float samples)");
    }

    // Chunks until the end, since some formats do not know their length.
    const std::size_t frameBytes = static_cast<std::size_t>(audio.format.FrameBytes());
    const sf_count_t chunkFrames = 65536;
    for (;;) {
        const std::size_t start = audio.bytes.size();
        audio.bytes.resize(start + chunkFrames * frameBytes);
        const sf_count_t got =
            ReadFrames(file.get(), audio.format.carrier, audio.bytes.data() + start, chunkFrames);
        audio.bytes.resize(start + static_cast<std::size_t>(got > 0 ? got : 0) * frameBytes);
        if (audio.bytes.size() > MaxInputBytes) {
            throw BadInput("input '" + path + "' is too long (more than 1 GiB of samples)");
        }
        if (got < chunkFrames) {
            break;
        }
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        throw BadInput("cannot read input '" + path + "': " + sf_strerror(file.get()));
    }
    return audio;
}

}  // namespace Tavstream
