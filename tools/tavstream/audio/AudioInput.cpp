// What reading an input means whatever the codec: a path that is missing or
// a folder, standard input, and the limits.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "BadInput.h"
#include "audio/Audio.h"
#include "audio/AudioCodec.h"
#include "files/PendingFile.h"
#include "platform/HostPlatform.h"

namespace Tavstream {

namespace {

std::string Frames(std::int64_t frames, int sampleRate) {
    char text[96];
    std::snprintf(text, sizeof text, "%.3f s (%lld frames)",
                  static_cast<double>(frames) / sampleRate, static_cast<long long>(frames));
    return text;
}

// Standard input is copied to a temporary file, a piece at a time: the
// codec then reads it as a seekable file, so that every container works,
// not only the few that can be parsed from a pipe, and no memory holds it.

// Removes the copy when the last holder lets it go.
struct TemporaryCopy {
    explicit TemporaryCopy(std::string path) : path(std::move(path)) {}
    ~TemporaryCopy() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::string path;
};

std::shared_ptr<TemporaryCopy> CreateCopy(const std::string& name) {
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error);
    if (error) {
        throw BadInput("cannot read input " + name + ": no temporary folder to copy it to (" +
                       error.message() + ")");
    }
    const std::string base = (folder / ("tavstream-stdin-" + std::to_string(ProcessId()))).string();
    std::string path;
    const int failure = CreateFreshFile(base, ".partial", path);
    if (failure != 0) {
        throw BadInput("cannot read input " + name + ": cannot copy it to '" + path +
                       "': " + std::generic_category().message(failure));
    }
    return std::make_shared<TemporaryCopy>(path);
}

Audio LoadStandardInput() {
    const std::string name = "'-' (standard input)";
    if (StdinIsTerminal()) {
        throw BadInput(
            "cannot read input '-': standard input is a terminal (pipe or redirect "
            "an audio file into it)");
    }
    SetStdinBinary();
    const std::shared_ptr<TemporaryCopy> copy = CreateCopy(name);
    std::FILE* out = std::fopen(copy->path.c_str(), "wb");
    if (out == nullptr) {
        throw BadInput("cannot read input " + name + ": cannot copy it to '" + copy->path +
                       "': " + std::strerror(errno));
    }
    std::vector<char> chunk(std::size_t{1} << 20);
    bool written = true;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stdin);
        written = written && std::fwrite(chunk.data(), 1, got, out) == got;
        if (got < chunk.size()) {
            break;
        }
    }
    const int readError = std::ferror(stdin) ? errno : 0;
    written = std::fclose(out) == 0 && written;
    if (readError != 0) {
        throw BadInput("cannot read input " + name + ": " + std::strerror(readError));
    }
    if (!written) {
        throw BadInput("cannot read input " + name + ": cannot copy it to '" + copy->path +
                       "': " + std::strerror(errno));
    }
    Audio audio = DecodeFile(copy->path, name);
    audio.source = "standard input";
    // Where the system lets an open file go (Linux), at once: a killed run
    // then leaves no copy behind. Elsewhere once the samples are read.
    std::error_code ignored;
    std::filesystem::remove(copy->path, ignored);
    audio.copy = copy;
    return audio;
}

}  // namespace

std::string TruncationNote(const std::string& name, std::int64_t promisedFrames,
                           std::int64_t heldFrames, int sampleRate) {
    return "input " + name + " is truncated: its header promises " +
           Frames(promisedFrames, sampleRate) + ", it holds " + Frames(heldFrames, sampleRate) +
           "; streaming what is there";
}

std::string PartialFrameNote(const std::string& name, std::int64_t droppedBytes,
                             std::int64_t frameBytes) {
    const bool one = droppedBytes == 1;
    return "input " + name + " ends in a partial frame: " + std::to_string(droppedBytes) +
           (one ? " byte" : " bytes") + " after its last whole frame (of " +
           std::to_string(frameBytes) + " bytes) " + (one ? "is" : "are") + " not streamed";
}

std::string ImpossibleHeaderNote(const std::string& name, const std::string& field,
                                 const std::string& why) {
    return field + " in the header of " + name + (why.empty() ? "" : ": " + why);
}

std::string TooLongNote(const std::string& name) {
    return "input " + name + " is too long (more than " + MaxStreamBytesText() + " of samples)";
}

Audio OpenAudioFile(const std::string& path) {
    if (path == "-") {
        return LoadStandardInput();
    }
    // The codecs' own words for these two are less plain.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        throw BadInput("cannot read input '" + path + "': no such file");
    }
    if (std::filesystem::is_directory(status)) {
        throw BadInput("cannot read input '" + path + "': it is a directory");
    }
    return DecodeFile(path, "'" + path + "'");
}

}  // namespace Tavstream
