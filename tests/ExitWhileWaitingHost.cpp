// A host that ends its process while another of its threads is blocked in a
// wait of the library, run by ExitWhileWaitingTest. Usage:
//   exit_while_waiting_host <read2 | event | closed-event> <return | exit>
// read2: Read2 waits for data with the Writer started; event: TavEventWait
// waits forever; closed-event: the same, and main destroys the event first.
// main then returns or calls exit. Exit status 0 means a normal exit; the
// waiting thread ends the process with 4 should its wait ever end.
#include <TavRingBuffer.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::LogLevel;

std::atomic<bool> aboutToWait{false};
std::atomic<long> waiterThreadId{0};

// Notes the message Read2 logs just before it waits.
class WaitingLogger : public ILogger {
public:
    int Log(LogLevel, const wchar_t*, const wchar_t* message, const wchar_t*, const wchar_t*,
            int) override {
        if (std::wcscmp(message, L"Not enough data. Waiting for new data...") == 0) {
            aboutToWait = true;
        }
        return 0;
    }
};

// The state letter of a thread of this process in /proc: 'S' while it sleeps.
char ThreadState(long threadId) {
    std::ifstream stat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : '?';
}

// Once the waiter has announced its wait, the only place left where it can
// sleep is the wait itself.
bool WaiterIsBlocked() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (aboutToWait && ThreadState(waiterThreadId) == 'S') {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <read2|event|closed-event> <return|exit>\n", argv[0]);
        return 2;
    }
    const std::string wait = argv[1];
    const bool callExit = std::string(argv[2]) == "exit";

    static WaitingLogger logger;
    void* event = nullptr;
    if (wait == "read2") {
        Initialize(true, &logger);
        Initialize(false, nullptr);
        std::thread([] {
            waiterThreadId = syscall(SYS_gettid);
            static char data[640];
            Read2(data, sizeof data, nullptr);
            std::_Exit(4);
        }).detach();
    } else {
        event = TavEventCreate(false);
        std::thread([event] {
            waiterThreadId = syscall(SYS_gettid);
            aboutToWait = true;
            TavEventWait(event, -1);
            std::_Exit(4);
        }).detach();
    }
    if (!WaiterIsBlocked()) {
        std::fprintf(stderr, "the waiting thread never blocked\n");
        return 3;
    }
    if (wait == "closed-event") {
        TavEventDestroy(event);
    }
    if (callExit) {
        std::exit(0);
    }
    return 0;
}
