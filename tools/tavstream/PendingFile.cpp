/*
 * Gives a file a temporary name tagged with the process id, which Commit swaps for the final one
 * and the destructor otherwise deletes.
 */
#include "PendingFile.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "HostPlatform.h"

namespace Tavstream {

PendingFile::PendingFile(std::string finalPath)
    : _finalPath(std::move(finalPath)),
      _tempPath(_finalPath + ".tmp-" + std::to_string(ProcessId())) {}

PendingFile::~PendingFile() {
    if (!_committed) {
        // The error_code overload keeps a missing file or a failed removal from throwing out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove(_tempPath, ignored);
    }
}

void PendingFile::Commit() {
    std::error_code error;
    std::filesystem::rename(_tempPath, _finalPath, error);
    if (error) {
        throw std::runtime_error("cannot rename '" + _tempPath + "' to '" + _finalPath +
                                 "': " + error.message());
    }
    // Set only after a successful rename, so a failed Commit still leaves the cleanup to the
    // destructor.
    _committed = true;
}

}  // namespace Tavstream
