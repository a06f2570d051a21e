/*
 * Writes a stream's complete audio to a sound file through libsndfile. The constructor picks the
 * container from the path's extension, pairs it with the stream's own sample subtype and opens the
 * temporary path that _file supplies, so a combination the container cannot hold is refused before
 * Write gets any audio. Write takes the whole stream in one call and closes the handle; nothing
 * here reopens it, so it is called once. Discard, which the destructor also runs, drops the handle
 * and then the file.
 */
#include "AudioOutput.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "BadInput.h"

namespace Tavstream {

namespace {

std::string Lowercase(std::string text) {
    // The cast to unsigned char matters: tolower is undefined for a negative char, which a
    // non-ASCII path may contain.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// libsndfile's own table of containers and their usual extensions; WAV for
// a path without one.
int MajorFormatFor(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a directory: 'out.d/take' has no extension and
    // becomes WAV.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return SF_FORMAT_WAV;
    }
    std::string extension = Lowercase(path.substr(dot + 1));
    // libsndfile lists these two containers as aiff and oga, so the other spellings are mapped
    // before the lookup.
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
        // The table index goes in through info.format, and the call replaces it with the
        // container's format code.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 ||
            info.extension == nullptr) {
            continue;
        }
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

// Counts are in frames, not bytes or samples; libsndfile converts from the carrier type to the
// file's subtype.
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

}  // namespace

AudioOutput::AudioOutput(const std::string& path, const StreamFormat& format)
    : _file(path, "output"), _format(format) {
    const int major = MajorFormatFor(path);
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    // Only the subtype is kept from the stream's format; its container and byte-order bits give
    // way to the new container.
    info.format = major | (format.fileFormat & SF_FORMAT_SUBMASK);
    if (!sf_format_check(&info)) {
        throw BadInput("cannot write " + format.Describe() + " into '" + path +
                       "': " + MajorName(major) + " files cannot hold it");
    }
    _sndfile = sf_open(_file.TempPath().c_str(), SFM_WRITE, &info);
    if (_sndfile == nullptr) {
        throw BadInput("cannot write output '" + path + "': " + sf_strerror(nullptr));
    }
}

AudioOutput::~AudioOutput() { Discard(); }

void AudioOutput::Discard() {
    // The null test lets this follow a finished Write or an earlier Discard without closing twice.
    if (_sndfile != nullptr) {
        sf_close(_sndfile);
        _sndfile = nullptr;
    }
    _file.Discard();
}

void AudioOutput::Write(const std::vector<char>& bytes) {
    const auto frameBytes = static_cast<std::size_t>(_format.FrameBytes());
    // With 4-byte frames, 642 bytes leave a remainder of 2 and are refused before anything is
    // written.
    if (bytes.size() % frameBytes != 0) {
        throw std::runtime_error("the Reader's output ends in the middle of a frame");
    }
    const auto frames = static_cast<sf_count_t>(bytes.size() / frameBytes);
    if (WriteFrames(_sndfile, _format.carrier, bytes.data(), frames) != frames) {
        throw std::runtime_error("cannot write output '" + _file.FinalPath() +
                                 "': " + sf_strerror(_sndfile));
    }
    const int closed = sf_close(_sndfile);
    // Cleared before the result is looked at, so that the destructor does not close the handle
    // again when this throws.
    _sndfile = nullptr;
    if (closed != 0) {
        throw std::runtime_error("cannot write output '" + _file.FinalPath() + "'");
    }
}

}  // namespace Tavstream
