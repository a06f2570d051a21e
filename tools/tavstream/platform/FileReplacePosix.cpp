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
    if (status.st_nlink > 1) {
        const auto others = static_cast<unsigned long>(status.st_nlink - 1);
        return "it has " + std::to_string(others) + " other hard link" + (others == 1 ? "" : "s") +
               ", which would keep the old content: tavstream replaces the file whole (remove " +
               (others == 1 ? "the link" : "the links") + " or write to another file)";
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
