// Linux: permissions are the mode bits, the owner and the group; the kernel
// decides who may write, access lists and read-only mounts included.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/FileReplace.h"

namespace Tavstream {

namespace {

std::string Octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "0%03o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string UnfitOutputPath(const std::string& path, std::string& target) {
    target = path;
    return {};
}

std::string ReplaceRefusal(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};  // a new file, or one refused for what it is
    }
    // The effective user, as the open of the file would be checked.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        std::string why = std::strerror(error);
        if (error == EACCES) {
            why += " (the file's mode is " + Octal(status.st_mode) + ")";
        }
        return why;
    }
    // In a folder with the sticky bit (/tmp), only the owner of a file or
    // of the folder may rename over it, however writable the file is; root
    // may, as the owner of capabilities this does not look at.
    struct stat folder {};
    const uid_t user = geteuid();
    if (user != 0 && status.st_uid != user && stat(FolderOf(path).c_str(), &folder) == 0 &&
        (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != user) {
        return "it belongs to another user, in a folder where only a file's owner may replace "
               "it (its sticky bit is set)";
    }
    if (status.st_nlink > 1) {
        return OtherLinksRefusal(static_cast<unsigned long>(status.st_nlink - 1));
    }
    return {};
}

void KeepPermissions(const std::string& original, const std::string& copy, bool final) {
    struct stat status {};
    if (stat(original.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    mode_t mode = status.st_mode & 07777;
    // The owner and group first, as a change of owner clears the set-ID
    // bits; a set-ID bit is not given to a file of another owner or group.
    if (chown(copy.c_str(), status.st_uid, status.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_ISUID);
        if (chown(copy.c_str(), static_cast<uid_t>(-1), status.st_gid) != 0) {
            mode &= ~static_cast<mode_t>(S_ISGID);
        }
    }
    if (!final) {
        mode = (mode & 0777) | S_IRUSR | S_IWUSR;
    }
    // A failure leaves the mode a new file gets: nothing is lost.
    (void)chmod(copy.c_str(), mode);
}

}  // namespace Tavstream
