#include "files/PendingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "BadInput.h"
#include "platform/FileReplace.h"
#include "platform/HostPlatform.h"

namespace Tavstream {

namespace {

namespace fs = std::filesystem;

// Tries a few names: a file left by an earlier run with the same process id
// is never reused, and two pending files of one run never share a name.
constexpr int NameAttempts = 100;
// As the kernel's limit on links followed in one path lookup.
constexpr int MaxLinks = 40;

fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The file that `path` leads to once its symbolic links are followed: the
// one the commit's rename must replace, so that the links stay as they are
// (a rename acts on the last name of a path itself, where the pre-checks
// and the input-clash check follow links). Refuses a link that leads
// nowhere, and a path into Linux's /proc, whose links name a process's open
// pipes, terminals and files.
fs::path FollowLinks(const std::string& path, const std::string& cannot) {
    fs::path current(path);
    fs::path lastTarget;  // as the last link names it
    for (int links = 0;; ++links) {
        if (IsProcessFileSystem(FolderOf(current).string())) {
            throw BadInput(cannot + (links == 0 ? "it is in /proc, not a regular file"
                                                : "it leads to '" + current.string() +
                                                      "' in /proc, not to a regular file"));
        }
        std::error_code error;
        const auto status = fs::symlink_status(current, error);
        if (!fs::is_symlink(status)) {
            if (links == 0) {
                return current;
            }
            if (!fs::exists(status)) {
                throw BadInput(cannot + "it is a symbolic link to '" + lastTarget.string() +
                               "', which does not exist");
            }
            // The kernel's own resolution, ".." after a linked folder included.
            const fs::path target = fs::canonical(path, error);
            if (error) {
                throw BadInput(cannot + error.message());
            }
            return target;
        }
        if (links == MaxLinks) {
            throw BadInput(cannot + "too many levels of symbolic links");
        }
        lastTarget = fs::read_symlink(current, error);
        if (error) {
            throw BadInput(cannot + error.message());
        }
        // A relative target is relative to the link's own folder.
        current = lastTarget.is_absolute() ? lastTarget : FolderOf(current) / lastTarget;
    }
}

}  // namespace

PendingFile::PendingFile(std::string finalPath, const std::string& what)
    : _finalPath(std::move(finalPath)) {
    const std::string cannot = "cannot write " + what + " '" + _finalPath + "': ";
    std::string resolved;  // Windows resolves links itself
    const std::string unfit = UnfitOutputPath(_finalPath, resolved);
    if (!unfit.empty()) {
        throw BadInput(cannot + unfit);
    }
    const fs::path target = FollowLinks(resolved, cannot);
    _targetPath = target.string();
    std::error_code ignored;
    const auto status = fs::status(target, ignored);
    if (fs::is_directory(status)) {
        throw BadInput(cannot + "it is a directory");
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        throw BadInput(cannot + "it is not a regular file");
    }
    // A link's target is named, so that a folder that cannot be written is
    // seen to be the target's.
    const std::string through = _targetPath == _finalPath
                                    ? cannot
                                    : "cannot write " + what + " '" + _finalPath +
                                          "' (a symbolic link to '" + _targetPath + "'): ";
    const std::string refusal = ReplaceRefusal(_targetPath);
    if (!refusal.empty()) {
        throw BadInput(through + refusal);
    }
    // Named so that a user who finds one left by a killed run sees what it
    // is ("out.wav.partial-123.wav"), and with the output's extension, so
    // that audio tools open it as what it is.
    const std::string extension = target.extension().string();
    CreateTemporary(_targetPath + ".partial-" + std::to_string(ProcessId()), extension, through);
    KeepPermissions(_targetPath, _tempPath, false);
}

int CreateFreshFile(const std::string& base, const std::string& extension, std::string& path) {
    int error = EEXIST;
    for (int attempt = 0; attempt < NameAttempts && error == EEXIST; ++attempt) {
        path = (attempt == 0 ? base : base + "-" + std::to_string(attempt)) + extension;
        error = CreateNewFile(path);
    }
    return error;
}

void PendingFile::CreateTemporary(const std::string& base, const std::string& extension,
                                  const std::string& cannot) {
    const int error = CreateFreshFile(base, extension, _tempPath);
    if (error == EACCES) {
        throw BadInput(cannot + std::generic_category().message(error) + " (this user may not " +
                       "create files in '" + FolderOf(base).string() + "')");
    }
    if (error != 0) {
        throw BadInput(cannot + std::generic_category().message(error));
    }
}

PendingFile::~PendingFile() { Discard(); }

void PendingFile::Commit() {
    KeepPermissions(_targetPath, _tempPath, true);
    std::error_code error;
    fs::rename(_tempPath, _targetPath, error);
    if (error) {
        throw std::runtime_error("cannot rename '" + _tempPath + "' to '" + _targetPath +
                                 "': " + error.message());
    }
    _done = true;
}

void PendingFile::Discard() {
    if (!_done) {
        std::error_code ignored;
        fs::remove(_tempPath, ignored);
        _done = true;
    }
}

}  // namespace Tavstream
