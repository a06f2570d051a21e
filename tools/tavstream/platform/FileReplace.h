// What a run must know of the place it writes a file to before it streams,
// and what the new file keeps of the one it replaces. The file is written
// under a temporary name and renamed over the old one: a rename gives the
// path a new file, so its permissions must be carried over, and a file the
// user may not write, or one with other names (hard links) that would keep
// the old content, must be refused up front. FileReplacePosix.cpp and
// FileReplaceWin32.cpp implement them.
#ifndef TAVSTREAM_FILE_REPLACE_H
#define TAVSTREAM_FILE_REPLACE_H

#include <string>

namespace Tavstream {

// Why `path` cannot be a file tavstream writes, as the system names it, or
// empty. On Windows: a reserved device name (NUL, CON, COM1, nul.wav, ...)
// or a device path, a device or a pipe, a symbolic link or junction that
// leads nowhere or in a loop. On success `target` is the file its links
// lead to (`path` itself where there are none, or on Linux, where the
// caller follows them).
std::string UnfitOutputPath(const std::string& path, std::string& target);

// Why the existing regular file `path` may not be replaced, or empty (no
// file there: a new one is made): this user may not write it (its mode, a
// read-only attribute or file system, an access list), or it has other
// hard links, which a rename would leave with the old content.
std::string ReplaceRefusal(const std::string& path);

// Gives `copy` the permissions of `original` where it exists: its mode,
// and its owner and group where the user may give them (root; a group the
// user is in); on Windows its attributes. With `final` false (the file is
// still being written), the owner keeps the right to read and write it.
void KeepPermissions(const std::string& original, const std::string& copy, bool final);

// ReplaceRefusal's words, in both backends, for a file with `others` hard
// links besides the one being replaced (FileReplace.cpp).
std::string OtherLinksRefusal(unsigned long others);

}  // namespace Tavstream

#endif  // TAVSTREAM_FILE_REPLACE_H
