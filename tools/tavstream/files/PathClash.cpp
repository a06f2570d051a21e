#include "files/PathClash.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "BadInput.h"
#include "platform/HostPlatform.h"

namespace Tavstream {

namespace {

// Where a path leads: the file when it exists; otherwise the folder it
// would be created in and its name there, so that two names of a file yet
// to be written clash as well.
struct Place {
    bool found = false;
    FileId id;
    std::string name;  // empty when the file exists

    bool operator==(const Place& other) const {
        return found == other.found && name == other.name && (!found || id == other.id);
    }
};

std::string FoldCase(std::string name) {
    if (!FileNamesAreCaseSensitive()) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    return name;
}

Place PlaceOf(const std::string& path) {
    Place place;
    if (FileIdOf(path, place.id)) {
        place.found = true;
        return place;
    }
    const std::filesystem::path name(path);
    const std::filesystem::path folder = name.has_parent_path() ? name.parent_path() : ".";
    if (FileIdOf(folder.string(), place.id)) {
        place.found = true;
        place.name = FoldCase(name.filename().string());
        return place;
    }
    // A folder that does not exist either: writing there fails later anyway.
    std::error_code ignored;
    place.name = FoldCase(std::filesystem::absolute(name, ignored).lexically_normal().string());
    return place;
}

// Standard output as the --output "-": where it is a file on disk.
Place StdoutPlace() {
    Place place;
    place.found = StdoutFileId(place.id);
    return place;
}

void RefuseOverwritingInput(const Options& options, const char* option, const std::string& path) {
    if (options.input.empty()) {
        return;  // the built-in signal
    }
    const bool toStdout = path == "-" && option == std::string("--output");
    const Place destination = toStdout ? StdoutPlace() : PlaceOf(path);
    if (toStdout && !destination.found) {
        return;  // a pipe or a terminal
    }
    if (toStdout && destination.id.unknown) {
        throw BadInput(
            "bad value for --output: standard output is a file the system does not identify, "
            "so it may be the input (write it with --output FILE)");
    }
    bool clash = false;
    if (options.input == "-") {
        Place input;
        input.found = StdinFileId(input.id);
        if (input.found && input.id.unknown) {
            throw BadInput(std::string("bad value for ") + option +
                           ": standard input is a file the system does not identify, so it may "
                           "be this file (name the input instead of '-')");
        }
        clash = input.found && input == destination;
    } else {
        // An input that is not there is reported as missing when it is read.
        const Place input = PlaceOf(options.input);
        clash = input.found && input.name.empty() && input == destination;
    }
    if (clash) {
        const std::string input = options.input == "-" ? "the file on standard input"
                                                       : "the input '" + options.input + "'";
        const std::string named = toStdout ? "standard output" : "'" + path + "'";
        throw BadInput(std::string("bad value for ") + option + ": " + named + " is " + input +
                       ", which would be overwritten");
    }
}

}  // namespace

void RefuseClashingPaths(const Options& options) {
    if (options.output == "-" && StdoutIsTerminal()) {
        throw BadInput(
            "bad value for --output: '-' writes the audio to standard output, which is a "
            "terminal (redirect it to a file or a pipe)");
    }
    RefuseOverwritingInput(options, "--output", options.output);
    if (options.timeline.empty()) {
        return;
    }
    RefuseOverwritingInput(options, "--timeline", options.timeline);
    const Place output = options.output == "-" ? StdoutPlace() : PlaceOf(options.output);
    if ((options.output != "-" || output.found) && PlaceOf(options.timeline) == output) {
        throw BadInput("bad value for --timeline: '" + options.timeline + "' is the --output '" +
                       options.output + "' (the chart would be written over the audio)");
    }
}

}  // namespace Tavstream
