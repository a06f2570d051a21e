// Linux: there are no kernel event handles, so the notify event comes from
// the library's exported event API.
#include <TavRingBuffer.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/HostPlatform.h"

namespace Tavstream {

namespace {

// Written by the signal handler: only a lock-free atomic is safe there.
std::atomic<int> ReceivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RecordSignal(int signal) { ReceivedSignal.store(signal); }

FileId IdOf(const struct stat& status) {
    FileId id;
    id.device = static_cast<std::uint64_t>(status.st_dev);
    id.index = static_cast<std::uint64_t>(status.st_ino);
    return id;
}

bool RegularFileIdOf(int fd, FileId& id) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    id = IdOf(status);
    return true;
}

}  // namespace

void* CreateNotifyEvent() { return TavEventCreate(true); }

bool WaitNotifyEvent(void* event, int timeoutMs) { return TavEventWait(event, timeoutMs) == 1; }

void DestroyNotifyEvent(void* event) { TavEventDestroy(event); }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void SetStdinBinary() {}

void SetStdoutBinary() {}

std::string StdoutWriteError() {
    const int error = errno;
    return error == EPIPE ? "the program reading standard output closed it"
                          : std::string(std::strerror(error));
}

int ProcessId() { return static_cast<int>(getpid()); }

bool FileIdOf(const std::string& path, FileId& id) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return false;
    }
    id = IdOf(status);
    return true;
}

bool StdinFileId(FileId& id) { return RegularFileIdOf(STDIN_FILENO, id); }

bool StdoutFileId(FileId& id) { return RegularFileIdOf(STDOUT_FILENO, id); }

bool IsProcessFileSystem(const std::string& folder) {
    struct statfs status {};
    return statfs(folder.c_str(), &status) == 0 && status.f_type == PROC_SUPER_MAGIC;
}

bool FileNamesAreCaseSensitive() { return true; }

int CreateNewFile(const std::string& path) {
    // 0666 as any new file: the umask decides, and the renamed file keeps it.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    close(fd);
    return 0;
}

void WatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = RecordSignal;
    sigemptyset(&action.sa_mask);
    // Restarted system calls: the threads notice the flag, not an EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal: a capture ends with its file written, as at Ctrl-C.
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int InterruptSignal() { return ReceivedSignal.load(); }

void ExitNow(int code) {
    // The system call itself: a sanitizer's hook on _exit would report the
    // threads left behind, which is what this exit is for.
    syscall(SYS_exit_group, code);
    _exit(code);
}

}  // namespace Tavstream
