// Windows: the notify event is an ordinary kernel event owned by the host.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/HostPlatform.h"

namespace Tavstream {

namespace {

std::atomic<int> ReceivedSignal{0};

// Runs on a thread of its own that the system starts.
BOOL WINAPI RecordControlEvent(DWORD type) {
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
        ReceivedSignal.store(SIGINT);
        return TRUE;
    }
    // The process ends as soon as this returns: give the main thread time to
    // remove its temporary files first.
    ReceivedSignal.store(SIGTERM);
    Sleep(4000);
    return TRUE;
}

bool IdOfHandle(HANDLE handle, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        return false;
    }
    id.device = info.dwVolumeSerialNumber;
    id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// The file index alone, from the native call: Wine answers it for a
// standard handle it inherited from a Unix shell, where it gives neither
// GetFileInformationByHandle nor the volume.
bool IndexOfHandle(HANDLE handle, FileId& id) {
    using QueryFile = LONG(WINAPI*)(HANDLE, void*, void*, ULONG, int);
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const auto query = ntdll == nullptr ? nullptr
                                        : reinterpret_cast<QueryFile>(reinterpret_cast<void*>(
                                              GetProcAddress(ntdll, "NtQueryInformationFile")));
    if (query == nullptr) {
        return false;
    }
    constexpr int FileInternalInformation = 6;
    ULONG_PTR status[2] = {};  // IO_STATUS_BLOCK
    LARGE_INTEGER index{};
    if (query(handle, status, &index, sizeof index, FileInternalInformation) < 0) {
        return false;
    }
    id.device = 0;
    id.deviceKnown = false;
    id.index = static_cast<std::uint64_t>(index.QuadPart);
    return true;
}

bool DiskFileIdOf(DWORD standardHandle, FileId& id) {
    const HANDLE handle = GetStdHandle(standardHandle);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
        GetFileType(handle) != FILE_TYPE_DISK) {
        return false;
    }
    // A file on disk all the same: never taken for a pipe.
    if (!IdOfHandle(handle, id) && !IndexOfHandle(handle, id)) {
        id.unknown = true;
    }
    return true;
}

bool IsConsole(DWORD standardHandle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
}

}  // namespace

void* CreateNotifyEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

bool WaitNotifyEvent(void* event, int timeoutMs) {
    return WaitForSingleObject(static_cast<HANDLE>(event), static_cast<DWORD>(timeoutMs)) ==
           WAIT_OBJECT_0;
}

void DestroyNotifyEvent(void* event) { CloseHandle(static_cast<HANDLE>(event)); }

// A console, not merely a character device: _isatty is true for NUL too.
bool StderrIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

bool StdinIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }

bool StdoutIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

void SetStdinBinary() { _setmode(_fileno(stdin), _O_BINARY); }

void SetStdoutBinary() { _setmode(_fileno(stdout), _O_BINARY); }

std::string StdoutWriteError() {
    // The C runtime maps a closed pipe to EINVAL; the system's own code says
    // (ERROR_NO_DATA on Windows, ERROR_PIPE_NOT_CONNECTED under Wine).
    const DWORD system = GetLastError();
    const int error = errno;
    if (system == ERROR_NO_DATA || system == ERROR_BROKEN_PIPE ||
        system == ERROR_PIPE_NOT_CONNECTED || error == EPIPE) {
        return "the program reading standard output closed it";
    }
    return std::strerror(error);
}

int ProcessId() { return _getpid(); }

bool FileIdOf(const std::string& path, FileId& id) {
    // Backup semantics: folders open as well as files.
    const HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = IdOfHandle(handle, id);
    CloseHandle(handle);
    return known;
}

bool StdinFileId(FileId& id) { return DiskFileIdOf(STD_INPUT_HANDLE, id); }

bool StdoutFileId(FileId& id) { return DiskFileIdOf(STD_OUTPUT_HANDLE, id); }

bool IsProcessFileSystem(const std::string&) { return false; }

bool FileNamesAreCaseSensitive() { return false; }

int CreateNewFile(const std::string& path) {
    const int fd =
        _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return errno;
    }
    _close(fd);
    return 0;
}

void WatchInterrupts() { SetConsoleCtrlHandler(RecordControlEvent, TRUE); }

int InterruptSignal() { return ReceivedSignal.load(); }

void ExitNow(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    // TerminateProcess does not return for the calling process.
    std::abort();
}

}  // namespace Tavstream
