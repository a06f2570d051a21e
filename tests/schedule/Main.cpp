// The schedule fuzzer: random schedules of a Writer, a Reader and a control
// thread over the plain exports, with actions and (on Linux) exceptions from
// inside log messages, judged by liveness and safety oracles. See
// docs/testing.md for what it checks and how to replay a failure.
//
//   schedule_fuzzer [--seconds S] [--deadline-ms D] [--kind K]
//       runs episodes for S seconds; K: all (the default), schedule or exit
//   schedule_fuzzer --seed X [--repeat N]             replays one episode N times
//
// Exit code 0 when every episode ran clean; 1 after a failure, which is
// reported with its seed and the last events; 2 for bad arguments.
#include <TavRingBuffer.h>

#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "Config.h"
#include "Episode.h"
#include "ExitEpisode.h"
#include "Hub.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using namespace BexoSchedule;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers report crashes themselves; this adds the seed and the last
// events to their report.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));
void InstallCrashReport() {
    __sanitizer_set_death_callback([] { Hub::Get().ReportCrash(stderr); });
}
#elif defined(_WIN32)
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers) {
    std::fprintf(stderr, "exception 0x%08lx\n",
                 static_cast<unsigned long>(pointers->ExceptionRecord->ExceptionCode));
    Hub::Get().ReportCrash(stderr);
    return EXCEPTION_CONTINUE_SEARCH;
}
void InstallCrashReport() { SetUnhandledExceptionFilter(CrashFilter); }
#else
void CrashHandler(int signal) {
    std::fprintf(stderr, "signal %d\n", signal);
    Hub::Get().ReportCrash(stderr);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
void InstallCrashReport() {
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        std::signal(signal, CrashHandler);
    }
}
#endif

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--seconds S] [--deadline-ms D] [--kind all|schedule|exit]\n"
                 "       %s --seed X [--repeat N] [--deadline-ms D]\n",
                 program, program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 30;
    long long deadlineMs = 3000;
    bool replay = false;
    std::uint64_t replaySeed = 0;
    long long repeat = 20;
    std::string kind = "all";  // or "exit", "schedule": only those episodes
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--exit-child" && hasValue) {
            return ExitChild(std::strtoull(argv[i + 1], nullptr, 0));
        } else if (arg == "--seconds" && hasValue) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--deadline-ms" && hasValue) {
            deadlineMs = std::atoll(argv[++i]);
        } else if (arg == "--seed" && hasValue) {
            replay = true;
            replaySeed = std::strtoull(argv[++i], nullptr, 0);
        } else if (arg == "--kind" && hasValue) {
            kind = argv[++i];
        } else if (arg == "--repeat" && hasValue) {
            repeat = std::atoll(argv[++i]);
        } else {
            return Usage(argv[0]);
        }
    }
    if (seconds < 0 || deadlineMs <= 0 || repeat <= 0 ||
        (kind != "all" && kind != "exit" && kind != "schedule")) {
        return Usage(argv[0]);
    }
    Hub& hub = Hub::Get();
    hub.SetProgram(argv[0]);
    InstallCrashReport();
    const std::chrono::milliseconds deadline(deadlineMs);

    const std::uint64_t runSeed =
        replay ? 0
               : SplitMix(std::random_device{}() ^
                          static_cast<std::uint64_t>(
                              std::chrono::steady_clock::now().time_since_epoch().count()));
    const auto begin = std::chrono::steady_clock::now();
    hub.SetRunStart(begin);
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    std::uint64_t episodes = 0, exits = 0;
    for (std::uint64_t index = 0;; ++index) {
        if (replay ? index >= static_cast<std::uint64_t>(repeat) : elapsed() >= seconds) {
            break;
        }
        const std::uint64_t seed = replay ? replaySeed : SplitMix(runSeed + index);
        if (!replay && kind != "all" && IsExitEpisode(seed) != (kind == "exit")) {
            continue;
        }
        if (IsExitEpisode(seed)) {
            const std::string wrong = RunExitEpisode(seed, argv[0]);
            if (!wrong.empty()) {
                std::fprintf(stderr,
                             "schedule fuzzer: FAILED in exit episode %" PRIu64
                             " (seed 0x%016" PRIx64
                             ", %.1f s into the run): %s\nreplay: %s "
                             "--seed 0x%016" PRIx64 "\n",
                             index, seed, elapsed(), wrong.c_str(), argv[0], seed);
                return 1;
            }
            ++exits;
        } else {
            RunEpisode(EpisodeConfig::FromSeed(seed), index, deadline);
        }
        ++episodes;
    }
    const Stats s = hub.TakeStats();
    std::printf("schedule fuzzer: %" PRIu64 " episodes (%" PRIu64
                " of them exits) in %.1f s, clean; "
                "%.1f MB checked in %" PRIu64 " reads, %" PRIu64 " Read2 waits, %" PRIu64
                " silences, %" PRIu64 " role changes, %" PRIu64
                " actions from inside messages, %" PRIu64 " throws, %" PRIu64 " calls\n",
                episodes, exits, elapsed(), s.checkedBytes / 1e6, s.dataReads, s.waits, s.silences,
                s.roleChanges, s.actions, s.throws, s.calls);
    return 0;
}
