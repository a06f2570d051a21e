// A host that ends its process while another of its threads is in a call of
// the library, run by ExitWhileWaitingTest. Usage:
//   exit_while_waiting_host <wait> <return | exit>
// wait is what the other thread is in when main ends the process:
//   read2         Read2 waits for data with the Writer started;
//   event         TavEventWait waits forever;
//   closed-event  the same, and main destroys the event first;
//   woken-by-write, woken-by-writer-stop, woken-by-reader-stop
//                 Read2 waited, and main returns right after the call that
//                 woke it, so the woken call runs on while the library is
//                 unloaded.
// Exit status 0 means a normal exit; the waiting thread ends the process with
// 4 should a wait that nothing wakes ever end, and with 5 should the Read2
// woken by the write not deliver the block.
#include <TavRingBuffer.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::LogLevel;

std::atomic<bool> aboutToWait{false};
std::atomic<long> waiterThreadId{0};
std::atomic<bool> returned{false};

constexpr int WokenCount = 1 << 20;
constexpr char Byte = 0x5A;
std::atomic<bool> wokenByWrite{false};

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
        std::fprintf(stderr, "usage: %s <wait> <return|exit>\n", argv[0]);
        return 2;
    }
    const std::string wait = argv[1];
    const bool callExit = std::string(argv[2]) == "exit";

    static WaitingLogger logger;
    void* event = nullptr;
    const bool wake = wait.rfind("woken-by-", 0) == 0;
    wokenByWrite = wait == "woken-by-write";
    if (wake) {
        // The woken call must run on after the library's exit-time teardown,
        // every time: the process keeps to one CPU and the waiting thread
        // runs at idle priority, so it runs only once main sleeps, in the
        // handler below. Registered before the library's first call, that
        // handler runs after the teardown and lets the process live until the
        // woken call has returned, so that any use it makes of freed memory
        // shows.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof one, &one);
        std::atexit([] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!returned && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        Initialize(true, &logger);
        Initialize(false, nullptr);
        std::thread([] {
            waiterThreadId = syscall(SYS_gettid);
            const sched_param idle{};
            pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
            static char data[WokenCount];
            Read2(data, WokenCount, nullptr);
            // Woken by the write, the call must deliver the block it wrote.
            if (wokenByWrite && (data[0] != Byte || data[WokenCount - 1] != Byte)) {
                std::_Exit(5);
            }
            returned = true;
            for (;;) {
                std::this_thread::sleep_for(std::chrono::hours(1));
            }
        }).detach();
    } else if (wait == "read2") {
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
    if (wait == "woken-by-write") {
        static char block[WokenCount];
        std::memset(block, Byte, WokenCount);
        Write(block, WokenCount);
    } else if (wait == "woken-by-writer-stop") {
        Uninitialize(false);
    } else if (wait == "woken-by-reader-stop") {
        Uninitialize(true);
    }
    if (callExit) {
        std::exit(0);
    }
    return 0;
}
