#include "files/PendingFile.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "BadInput.h"
#include "platform/HostPlatform.h"

namespace Tavstream {

namespace {

// Tries a few names: a file left by an earlier run with the same process id
// is never reused, and two pending files of one run never share a name.
constexpr int NameAttempts = 100;

}  // namespace

PendingFile::PendingFile(std::string finalPath, const std::string& what)
    : _finalPath(std::move(finalPath)) {
    const std::string cannot = "cannot write " + what + " '" + _finalPath + "': ";
    std::error_code ignored;
    const auto status = std::filesystem::status(_finalPath, ignored);
    if (std::filesystem::is_directory(status)) {
        throw BadInput(cannot + "it is a directory");
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw BadInput(cannot + "it is not a regular file");
    }

    const std::string base = _finalPath + ".tmp-" + std::to_string(ProcessId());
    int error = EEXIST;
    for (int attempt = 0; attempt < NameAttempts && error == EEXIST; ++attempt) {
        _tempPath = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        error = CreateNewFile(_tempPath);
    }
    if (error != 0) {
        throw BadInput(cannot + std::generic_category().message(error));
    }
}

PendingFile::~PendingFile() { Discard(); }

void PendingFile::Commit() {
    std::error_code error;
    std::filesystem::rename(_tempPath, _finalPath, error);
    if (error) {
        throw std::runtime_error("cannot rename '" + _tempPath + "' to '" + _finalPath +
                                 "': " + error.message());
    }
    _done = true;
}

void PendingFile::Discard() {
    if (!_done) {
        std::error_code ignored;
        std::filesystem::remove(_tempPath, ignored);
        _done = true;
    }
}

}  // namespace Tavstream
