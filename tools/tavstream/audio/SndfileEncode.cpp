// Linux: writing the output with libsndfile, in the container the output's
// extension names.
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "BadInput.h"
#include "audio/AudioCodec.h"
#include "audio/SndfileFormat.h"
#include "audio/WavFormat.h"

namespace Tavstream {

namespace {

// Room for the header (and the chunks libsndfile adds) under a 32-bit size.
constexpr std::int64_t HeaderRoom = 1 << 16;

// The cast to unsigned char matters: std::tolower is undefined for a negative value, which a plain
// char above 127 may be.
std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// libsndfile's own table of containers and their usual extensions; WAV for
// a path without one.
int MajorFormatFor(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a directory: "takes.d/one" has no extension and
    // becomes WAV, as does "-".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return SF_FORMAT_WAV;
    }
    std::string extension = Lowercase(path.substr(dot + 1));
    // The table is searched for one spelling per container, so the other common spelling is turned
    // into it first.
    if (extension == "aif") {
        extension = "aiff";
    } else if (extension == "ogg") {
        extension = "oga";
    }
    // Several containers share an extension (three are .wav): each once.
    std::vector<std::string> known;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // The index goes in through `format`, and the call overwrites it with the container's
        // code, which is what gets returned below.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 ||
            info.extension == nullptr) {
            continue;
        }
        // The first entry with the extension wins, so libsndfile's order decides between
        // containers that share one. Extensions passed over on the way are kept for the error
        // message.
        if (extension == info.extension) {
            return info.format;
        }
        if (std::find(known.begin(), known.end(), info.extension) == known.end()) {
            known.push_back(info.extension);
        }
    }
    std::string list;
    for (const std::string& name : known) {
        list += (list.empty() ? "" : ", ") + name;
    }
    throw BadInput("bad value for --output: unknown file extension '." + extension +
                   "' (known: " + list + ")");
}

std::string MajorName(int major) {
    SF_FORMAT_INFO info{};
    info.format = major;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
        return info.name;
    }
    return "this";
}

// Counts are in frames, not samples or bytes, both in the argument and in the result. `data` must
// hold samples of the carrier's type, since it is only reinterpreted here.
sf_count_t WriteFrames(SNDFILE* file, Carrier carrier, const char* data, sf_count_t frames) {
    switch (carrier) {
        case Carrier::Int16:
            return sf_writef_short(file, reinterpret_cast<const short*>(data), frames);
        case Carrier::Int32:
            return sf_writef_int(file, reinterpret_cast<const int*>(data), frames);
        case Carrier::Float:
            return sf_writef_float(file, reinterpret_cast<const float*>(data), frames);
        case Carrier::Double:
        default:
            return sf_writef_double(file, reinterpret_cast<const double*>(data), frames);
    }
}

// Owns the open libsndfile handle from construction on: Finish closes it and reports a failure,
// while the destructor closes it silently when Finish was never reached. `_finalPath` serves the
// error messages only; the samples go wherever the handle was opened.
class SndfileEncoder : public AudioEncoder {
public:
    SndfileEncoder(SNDFILE* file, int major, std::string finalPath, const StreamFormat& format)
        : _file(file), _major(major), _finalPath(std::move(finalPath)), _format(format) {}
    ~SndfileEncoder() override {
        if (_file != nullptr) {
            sf_close(_file);
        }
    }

    // `bytes` should be a multiple of the carrier's frame size, because the division drops a
    // remainder without an error. Fewer frames written than asked, as on a full disk, is a failure
    // and is not retried.
    void Write(const char* data, std::size_t bytes) override {
        const auto frameBytes = static_cast<std::size_t>(_format.FrameBytes());
        const auto frames = static_cast<sf_count_t>(bytes / frameBytes);
        if (WriteFrames(_file, _format.CarrierType(), data, frames) != frames) {
            throw std::runtime_error("cannot write output '" + _finalPath +
                                     "': " + SndfileReason(_file));
        }
    }

    // The most frames the container's size field allows, or -1 for no such limit.
    std::int64_t MaxFrames() const override {
        // RIFF and AIFF sizes are 32-bit; W64, RF64, CAF and the others'
        // are not.
        const int major = _major & SF_FORMAT_TYPEMASK;
        if (major != SF_FORMAT_WAV && major != SF_FORMAT_AIFF) {
            return -1;
        }
        const auto fileFrame =
            static_cast<std::int64_t>(FileSampleBytes(_format.encoding)) * _format.channels;
        // Counted in the file's frame size, not the carrier's, as the limit is on the file. With 4
        // bytes a frame: (4294967295 - 65536) / 4 = 1073725439 frames.
        return (std::int64_t{0xffffffff} - HeaderRoom) / fileFrame;
    }

    void Finish() override {
        const int closed = sf_close(_file);
        // Cleared before the check, so that the destructor does not close the handle a second time
        // when this throws. No Write may follow.
        _file = nullptr;
        if (closed != 0) {
            throw std::runtime_error("cannot write output '" + _finalPath + "'");
        }
    }

private:
    SNDFILE* _file;
    int _major;
    std::string _finalPath;
    StreamFormat _format;
};

}  // namespace

const char* const OutputUsage =
    "                       the container follows the extension (.wav, .flac,\n"
    "                       .aiff, .caf, ...; WAV when it has none)\n";

// Goes through the same lookup as OpenEncoder, so the two agree on the container, and an unknown
// extension throws BadInput here too.
bool WritesPlainWav(const std::string& finalPath) {
    return MajorFormatFor(finalPath) == SF_FORMAT_WAV;
}

std::unique_ptr<AudioEncoder> OpenEncoder(const std::string& tempPath, const std::string& finalPath,
                                          const StreamFormat& format) {
    const int major = MajorFormatFor(finalPath);
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    // The container and the sample type occupy separate bits of the code; the byte order bits stay
    // 0, the container's default.
    info.format = major | SubtypeOf(format.encoding);
    // Asked before sf_open, so that a combination the container cannot hold is refused without
    // creating a file.
    if (!sf_format_check(&info)) {
        throw BadInput("cannot write " + format.Describe() + " into '" + finalPath +
                       "': " + MajorName(major) + " files cannot hold it");
    }
    // The container comes from `info`, so the temporary name needs no matching extension.
    SNDFILE* file = sf_open(tempPath.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw BadInput("cannot write output '" + finalPath + "': " + SndfileReason(nullptr));
    }
    // The header is rewritten after every write (AudioOutput writes in
    // pieces of tens of kilobytes): a run killed at any point leaves a file
    // whose header says what it holds.
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return std::make_unique<SndfileEncoder>(file, major, finalPath, format);
}

}  // namespace Tavstream
