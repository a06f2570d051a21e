// The few services tavstream needs that differ between Linux and Windows:
// the Reader's notify event, the terminal and standard input, the identity
// of files, creating a file that must not exist yet, and Ctrl-C / kill.
// HostPlatformPosix.cpp and HostPlatformWin32.cpp implement them.
#ifndef TAVSTREAM_HOST_PLATFORM_H
#define TAVSTREAM_HOST_PLATFORM_H

#include <cstdint>
#include <string>

namespace Tavstream {

// An event to hand to Initialize2: on Linux one made by the library's own
// event API, on Windows a kernel event. Manual-reset, so that it stays set
// until a Read that finds too little data resets it. Null on failure.
void* CreateNotifyEvent();
// True when the event was signalled within timeoutMs.
bool WaitNotifyEvent(void* event, int timeoutMs);
void DestroyNotifyEvent(void* event);

bool StderrIsTerminal();
bool StdinIsTerminal();
bool StdoutIsTerminal();
// Standard input and output carry bytes unchanged (Windows would translate
// line ends).
void SetStdinBinary();
void SetStdoutBinary();
// Why a write to standard output just failed, in tavstream's words: a
// reader that went away ("the program reading standard output closed it")
// rather than EPIPE on Linux or the EINVAL Windows' C runtime gives.
std::string StdoutWriteError();
int ProcessId();

// The file itself rather than a name of it: a relative and an absolute path,
// a symbolic link and a hard link to one file all give the same FileId.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    // Wine gives no volume for a standard handle it inherited: its file
    // index alone then decides (a match on another volume is refused too,
    // which is the safe side).
    bool deviceKnown = true;
    // A file on disk whose identity the system does not give at all.
    bool unknown = false;
    bool operator==(const FileId& other) const {
        return !unknown && !other.unknown && index == other.index &&
               (device == other.device || !deviceKnown || !other.deviceKnown);
    }
};
// False when the path names nothing that can be looked at. Follows links.
bool FileIdOf(const std::string& path, FileId& id);
// False when standard input (output) is not a file on disk (a pipe, a
// terminal); true with `unknown` set for a file on disk that cannot be
// identified, which must not be taken for a pipe.
bool StdinFileId(FileId& id);
bool StdoutFileId(FileId& id);

// True when `folder` is in a file system of process descriptors (Linux's
// /proc), whose links name open pipes, terminals and files of a process
// rather than a file to replace.
bool IsProcessFileSystem(const std::string& folder);
// Whether "A.wav" and "a.wav" name two files.
bool FileNamesAreCaseSensitive();

// Creates an empty file at `path`, failing if anything is there already.
// Returns 0 or the errno value that says why it failed.
int CreateNewFile(const std::string& path);

// After WatchInterrupts, InterruptSignal returns 0 until Ctrl-C (SIGINT), a
// termination request (SIGTERM) or a hang-up (SIGHUP; on Windows Ctrl-Break
// counts as Ctrl-C, and closing the console as SIGTERM) arrives, then that
// signal's number. The
// handler only records the number; the main thread polls it. A reader of
// standard output that goes away makes a write fail (EPIPE) instead of
// ending the process.
void WatchInterrupts();
int InterruptSignal();

// Ends the process at once with `code`, whatever its other threads are in
// (a write to a pipe nobody reads, a device's call that never returns):
// no handler, no flush, no lock taken (Windows's C runtime would wait at
// exit for the lock of a stream another thread is writing).
[[noreturn]] void ExitNow(int code);

}  // namespace Tavstream

#endif  // TAVSTREAM_HOST_PLATFORM_H
