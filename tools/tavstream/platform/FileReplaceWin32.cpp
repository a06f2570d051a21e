// Windows: names that are devices, links resolved by the system itself, the
// read-only attribute and the file's access list.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/FileReplace.h"

namespace Tavstream {

namespace {

// The attributes a replaced file keeps (read-only is refused before).
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The device a name stands for in any folder, with any extension ("nul.wav",
// "COM1 .txt"), or empty.
std::string ReservedDevice(const std::string& path) {
    const auto slash = path.find_last_of("/\\:");
    std::string name = Upper(slash == std::string::npos ? path : path.substr(slash + 1));
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (name == device) {
            return name;
        }
    }
    const bool numbered =
        name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0);
    return numbered && name[3] >= '0' && name[3] <= '9' ? name : std::string();
}

bool IsDevicePath(const std::string& path) {
    // \\.\COM1, \\.\pipe\x, \\?\GLOBALROOT\...: the device namespace, where
    // \\?\C:\x.wav is an ordinary file.
    if (path.size() < 4 || (path[0] != '\\' && path[0] != '/') ||
        (path[1] != '\\' && path[1] != '/') || (path[3] != '\\' && path[3] != '/')) {
        return false;
    }
    if (path[2] == '.') {
        return true;
    }
    return path[2] == '?' && !(path.size() >= 6 && path[5] == ':');
}

// "\\?\C:\x" as "C:\x", "\\?\UNC\host\share" as "\\host\share".
std::string PlainPath(std::string path) {
    if (path.compare(0, 8, "\\\\?\\UNC\\") == 0) {
        return "\\\\" + path.substr(8);
    }
    if (path.compare(0, 4, "\\\\?\\") == 0) {
        return path.substr(4);
    }
    return path;
}

std::string FinalPath(HANDLE handle) {
    std::string path(MAX_PATH, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length =
            GetFinalPathNameByHandleA(handle, &path[0], static_cast<DWORD>(path.size()), 0);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return PlainPath(path);
        }
        path.resize(length + 1);
    }
    return {};
}

std::string FullPath(const std::string& path) {
    char full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// True when something is at `path` that does not lead to a file: Windows
// gives a link's own attributes. Wine follows a Unix link there too, but
// cannot create a file where its name is taken: under Wine alone a file is
// made there, and removed at once, to learn it.
bool NameIsTaken(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (!UnderWine()) {
        return false;
    }
    const HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);  // nothing was there: the probe is gone again
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

}  // namespace

std::string UnfitOutputPath(const std::string& path, std::string& target) {
    target = path;
    const std::string device = ReservedDevice(path);
    if (!device.empty()) {
        return "'" + device +
               "' is a device name on Windows (in any folder, with any extension), "
               "not a file";
    }
    if (IsDevicePath(path)) {
        return "it is in the device namespace (\\\\.\\), not a file";
    }
    // Opening follows every symbolic link and junction, as writing would.
    const HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_CANT_RESOLVE_FILENAME) {
            return "too many levels of symbolic links";
        }
        if (error == ERROR_FILE_NOT_FOUND && NameIsTaken(path)) {
            return "it is a symbolic link (or junction) to a file that does not exist";
        }
        return {};  // nothing there yet; creating the file says what else is wrong
    }
    const DWORD type = GetFileType(handle);
    std::string why;
    if (type == FILE_TYPE_CHAR) {
        why = "it is a device, not a regular file";
    } else if (type == FILE_TYPE_PIPE) {
        why = "it is a pipe, not a regular file";
    } else if (type != FILE_TYPE_DISK) {
        why = "it is not a regular file";
    } else {
        // The file the links lead to, where the path itself is not it.
        const std::string final = FinalPath(handle);
        if (!final.empty() && Upper(final) != Upper(FullPath(path))) {
            target = final;
        }
    }
    CloseHandle(handle);
    return why;
}

std::string ReplaceRefusal(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};  // a new file, or one refused for what it is
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return "it is read-only (its read-only attribute is set)";
    }
    // Asks for what the commit needs: writing, and replacing the name.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            return "Permission denied (this user may not write the file)";
        }
        if (error == ERROR_SHARING_VIOLATION) {
            return "it is open in another program, which does not let it be replaced";
        }
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (known && info.nNumberOfLinks > 1) {
        return OtherLinksRefusal(info.nNumberOfLinks - 1);
    }
    return {};
}

void KeepPermissions(const std::string& original, const std::string& copy, bool final) {
    // Once written only: a hidden or system file cannot be opened to be
    // written without naming those attributes. The access list: a new file
    // inherits its folder's, as a replaced file does when an editor saves it.
    if (!final) {
        return;
    }
    const DWORD attributes = GetFileAttributesA(original.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return;
    }
    const DWORD kept = attributes & KeptAttributes;
    (void)SetFileAttributesA(copy.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
}

}  // namespace Tavstream
