// What reading an input means whatever the codec: a path that is missing or
// a folder, standard input, and the limits.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "BadInput.h"
#include "audio/Audio.h"
#include "audio/AudioCodec.h"
#include "platform/HostPlatform.h"

namespace Tavstream {

namespace {

std::string Frames(std::int64_t frames, int sampleRate) {
    char text[96];
    std::snprintf(text, sizeof text, "%.3f s (%lld frames)",
                  static_cast<double>(frames) / sampleRate, static_cast<long long>(frames));
    return text;
}

// Standard input is read whole into memory: the codec then reads it as a
// seekable file, so that every container works, not only the few that can
// be parsed from a pipe. Hence a limit of its own, under what a 32-bit
// process has room for.
constexpr std::size_t StdinMaxBytes =
    sizeof(void*) >= 8 ? std::size_t{1} << 30 : std::size_t{256} << 20;

Audio LoadStandardInput() {
    const std::string name = "'-' (standard input)";
    if (StdinIsTerminal()) {
        throw BadInput(
            "cannot read input '-': standard input is a terminal (pipe or redirect "
            "an audio file into it)");
    }
    SetStdinBinary();
    const std::size_t limit = StdinMaxBytes;
    std::vector<char> bytes;
    std::vector<char> chunk(std::size_t{1} << 20);
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stdin);
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
        if (bytes.size() > limit) {
            throw BadInput("input " + name +
                           " is too long to read from standard input (more than " +
                           std::to_string(limit >> 20) + " MiB; give it as a file)");
        }
        if (got < chunk.size()) {
            break;
        }
    }
    if (std::ferror(stdin)) {
        throw BadInput("cannot read input " + name + ": " + std::strerror(errno));
    }
    return DecodeMemory(std::move(bytes), "standard input", name);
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
