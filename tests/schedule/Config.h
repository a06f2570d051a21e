// One episode's character, drawn from its seed: how the Reader reads, how
// fast each thread goes, and how often the loggers act or throw from inside
// a message. Episodes differ widely on purpose: calm ones stream far enough
// to wrap the ring and wait in Read2, wild ones pile role changes into
// every gap.
#ifndef BEXO_TAV_SCHEDULE_CONFIG_H
#define BEXO_TAV_SCHEDULE_CONFIG_H

#include <TavRingBuffer.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>

namespace BexoSchedule {

enum class Reading { Read2, NotifiedRead, PlainRead };

// Only Linux lets an exception from Log pass through the library.
#if defined(_WIN32)
constexpr bool LoggersMayThrow = false;
#else
constexpr bool LoggersMayThrow = true;
#endif

inline std::uint64_t SplitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// One episode in this many ends a process instead (ExitEpisode.h); a Wine
// process start costs half a second, so fewer there.
#if defined(_WIN32)
constexpr int ExitEpisodeOneIn = 40;
#else
constexpr int ExitEpisodeOneIn = 12;
#endif

inline bool IsExitEpisode(std::uint64_t seed) {
    return SplitMix(seed ^ 0xE417) % ExitEpisodeOneIn == 0;
}

struct EpisodeConfig {
    std::uint64_t seed = 0;
    Reading reading = Reading::Read2;
    bool manualResetNotify = false;
    int prefill = 0;      // written and read before the schedule, to start near the end
    int activeMs = 30;    // how long the three threads run free
    int writerPause = 0;  // 0 flat out, 1 short pauses, 2 long ones
    int readerPause = 0;
    int controlGapMs = 5;      // the control thread's mean pause between role changes
    double messageAction = 0;  // chance of an action from inside an ordinary message
    double gapAction = 0;      // from inside Read2's "Waiting" message
    double fullAction = 0;     // from inside "is full"
    double throwRate = 0;      // chance that a message throws (Linux)

    static EpisodeConfig FromSeed(std::uint64_t seed) {
        std::mt19937_64 random(SplitMix(seed));
        const auto below = [&](int n) { return static_cast<int>(random() % n); };
        const auto pick = [&](std::initializer_list<double> values) {
            return *(values.begin() + below(static_cast<int>(values.size())));
        };
        EpisodeConfig c;
        c.seed = seed;
        const int reading = below(10);
        c.reading = reading < 7   ? Reading::Read2
                    : reading < 9 ? Reading::NotifiedRead
                                  : Reading::PlainRead;
        c.manualResetNotify = below(2) == 0;
        const int prefill = below(4);
        constexpr int capacity = Velmor::Capture::Internal::RingBufferCapacity;
        c.prefill = prefill == 0 ? 0 : prefill == 1 ? below(capacity) : capacity - below(300000);
        c.activeMs = 5 + below(60);
        c.writerPause = below(3);
        c.readerPause = below(3);
        c.controlGapMs = 1 + below(20);
        c.messageAction = pick({0, 0.002, 0.01, 0.04});
        c.gapAction = pick({0, 0.1, 0.3, 0.6});
        c.fullAction = pick({0, 0.3, 0.8});
        c.throwRate = LoggersMayThrow && below(3) == 0 ? pick({0.002, 0.01, 0.03}) : 0;
        return c;
    }

    std::string Describe() const {
        static const char* const readings[] = {"Read2", "Read with a notify event",
                                               "Read without a notify event"};
        char text[400];
        std::snprintf(text, sizeof text,
                      "%s%s, prefill %d, %d ms, Writer pause %d, Reader pause %d, role change "
                      "every ~%d ms; actions from inside messages %.3f, the Waiting message "
                      "%.2f, \"is full\" %.2f; throws %.3f",
                      readings[static_cast<int>(reading)],
                      reading == Reading::NotifiedRead
                          ? (manualResetNotify ? " (manual-reset)" : " (auto-reset)")
                          : "",
                      prefill, activeMs, writerPause, readerPause, controlGapMs, messageAction,
                      gapAction, fullAction, throwRate);
        return text;
    }
};

}  // namespace BexoSchedule

#endif  // BEXO_TAV_SCHEDULE_CONFIG_H
