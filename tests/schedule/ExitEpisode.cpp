/*
 * Tests that a process can return from main while a Read2 it has just woken still runs on another
 * thread. RunExitEpisode starts this program again with the seed on its command line, waits up to
 * ChildDeadline and returns an empty string or a description of what went wrong. ExitChild, in the
 * new process, gets a Read2 waiting, wakes it and returns at once. Both sides derive the same
 * ExitPlan from the seed, so the parent can describe the plan without hearing from the child.
 */
#include "ExitEpisode.h"

#include <TavRingBuffer.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cwchar>
#include <random>
#include <thread>
#include <vector>

#include "../StreamPattern.h"
#include "Config.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
// POSIX has the program declare environ itself. It is handed on so that the child runs in the same
// environment, sanitizer options included.
extern char** environ;
#endif

namespace BexoSchedule {

namespace {

using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::LogLevel;

// Longer than the 10 s ExitChild allows Read2 to start waiting, so the child can report that
// failure itself before it is killed.
constexpr auto ChildDeadline = std::chrono::seconds(15);

// Notes the message Read2 logs on its way into the wait.
class WaitingLogger : public ILogger {
public:
    int Log(LogLevel, const wchar_t*, const wchar_t* message, const wchar_t*, const wchar_t*,
            int) override {
        // The text must match the library's message exactly, or the flag stays false and ExitChild
        // gives up with 3.
        if (std::wcscmp(message, L"Not enough data. Waiting for new data...") == 0) {
            waiting = true;
        }
        return 0;
    }
    std::atomic<bool> waiting{false};
};

const char* const Ways[] = {"a Write", "a Writer stop", "a Reader stop"};

struct ExitPlan {
    int count;  // the Read2's, and the Write's
    int way;    // index in Ways
    int delay;  // 0 none, 1 a yield, 2 a short spin, 3 a millisecond
};

ExitPlan PlanOf(std::uint64_t seed) {
    std::mt19937_64 random(SplitMix(seed ^ 0xE417E417));
    const int counts[] = {640, 65536, 1 << 20};
    // Braces evaluate the three draws from left to right, so parent and child get the same plan
    // from one seed.
    return {counts[random() % 3], static_cast<int>(random() % 3), static_cast<int>(random() % 4)};
}

}  // namespace

int ExitChild(std::uint64_t seed) {
    const ExitPlan plan = PlanOf(seed);
    // Never destroyed: the woken Read2 may still log while the process exits.
    static WaitingLogger& stored = *new WaitingLogger;
    static WaitingLogger& callLogger = *new WaitingLogger;
    // Not freed, since the detached thread may still copy into it while the process exits.
    char* const data = new char[plan.count];
    Initialize(true, &stored);
    Initialize(false, nullptr);
    // plan is a local captured by reference: by the time stored.waiting is seen, Read2 has already
    // taken its count from it.
    std::thread([&plan, data] {
        Read2(data, plan.count, &callLogger);
        // Whatever it returned, this thread makes no other call: the process
        // is ending and the ring with it.
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }).detach();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stored.waiting) {
        if (std::chrono::steady_clock::now() > until) {
            std::fprintf(stderr, "exit episode: Read2 never went to wait\n");
            return 3;
        }
        std::this_thread::yield();
    }
    // The message is logged before the wait itself, so the delays vary whether the wake comes
    // before, during or after Read2's step into it.
    if (plan.delay == 1) {
        std::this_thread::yield();
    } else if (plan.delay == 2) {
        const auto spin = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (std::chrono::steady_clock::now() < spin) {
        }
    } else if (plan.delay == 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // As many bytes as the Read2 asked for, so a single Write can satisfy it.
    std::vector<char> block(plan.count);
    BexoTests::FillPattern(block.data(), 0, plan.count);
    switch (plan.way) {
        case 0:
            Write(block.data(), plan.count);
            break;
        case 1:
            Uninitialize(false);
            break;
        default:
            Uninitialize(true);
            break;
    }
    return 0;  // at once: the library is unloaded while the woken Read2 runs
}

std::string RunExitEpisode(std::uint64_t seed, const std::string& program) {
    char seedText[32];
    std::snprintf(seedText, sizeof seedText, "0x%016" PRIx64, seed);
    const ExitPlan plan = PlanOf(seed);
    const std::string what = std::string("the process that returned from main right after ") +
                             Ways[plan.way] + " woke its Read2(" + std::to_string(plan.count) + ")";
#if defined(_WIN32)
    // The path is quoted because it may contain spaces.
    std::string command = "\"" + program + "\" --exit-child " + seedText;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return "CreateProcess failed for the exit episode";
    }
    CloseHandle(process.hThread);
    const DWORD milliseconds = static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(ChildDeadline).count());
    if (WaitForSingleObject(process.hProcess, milliseconds) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        return what + " did not end within 15 s";
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, " ended with exit code 0x%lx",
                      static_cast<unsigned long>(code));
        return what + text;
    }
    return {};
#else
    // The child's errors go to a file: a sanitizer that reports while the
    // process exits may lose the race to the exit status, so its report is
    // what tells.
    char log[] = "/tmp/bexo-exit-episode-XXXXXX";
    // mkstemp replaces the X's in place, so log must be a writable array and afterwards holds the
    // file's name.
    const int logFile = mkstemp(log);
    if (logFile < 0) {
        return "mkstemp failed for the exit episode";
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, logFile, 2);
    std::string path = program;
    std::string flag = "--exit-child";
    char* arguments[] = {path.data(), flag.data(), seedText, nullptr};
    pid_t child = 0;
    // /proc/self/exe names the running program whatever form the path in program has, which serves
    // just as argv[0]. posix_spawn returns an error number, or 0 for success.
    const int spawned = posix_spawn(&child, "/proc/self/exe", &files, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&files);
    close(logFile);
    if (spawned != 0) {
        unlink(log);
        return "posix_spawn failed for the exit episode";
    }
    const auto until = std::chrono::steady_clock::now() + ChildDeadline;
    int status = 0;
    pid_t waited = 0;
    // waitpid has no time-out, so it is polled with WNOHANG: 0 means the child still runs, its pid
    // that it has ended.
    while ((waited = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (waited == 0) {
        // The blocking waitpid reaps the killed child. waited stays 0, so the outcome below is
        // told as a time-out and not as signal 9.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    std::ifstream file(log);
    // Read only after the wait for the child, so that a report written during its exit is
    // included.
    const std::string errors((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    unlink(log);
    std::string wrong;
    if (waited == 0) {
        wrong = what + " did not end within 15 s";
    } else if (WIFSIGNALED(status)) {
        wrong = what + " was ended by signal " + std::to_string(WTERMSIG(status));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // A status of 3 is ExitChild's own, for a Read2 that never went to wait.
        wrong = what + " exited with status " + std::to_string(WEXITSTATUS(status));
    } else if (!errors.empty()) {
        wrong = what + " exited normally but reported errors";
    }
    if (!wrong.empty() && !errors.empty()) {
        wrong += "; its standard error:\n" + errors;
    }
    return wrong;
#endif
}

}  // namespace BexoSchedule
