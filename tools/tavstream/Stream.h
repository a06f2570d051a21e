// What the Writer's and the Reader's threads share besides the library: the
// input, the settings and a few counters each side publishes for the other,
// for the progress bar and for the end of the stream.
#ifndef TAVSTREAM_STREAM_H
#define TAVSTREAM_STREAM_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "Audio.h"
#include "Options.h"

namespace Tavstream {

using Clock = std::chrono::steady_clock;

struct Span {
    double start;  // seconds since the stream started
    double end;
};

struct StreamShared {
    StreamShared(const Audio& input, const Options& options, int block)
        : input(input), options(options), block(block) {}

    const Audio& input;
    const Options& options;
    const int block;              // bytes per Write and Read
    void* notifyEvent = nullptr;  // the event-driven Reader's event
    Clock::time_point start;      // set just before the threads start
    bool writerHeldBack = true;   // waits rather than overwrite unread bytes

    std::atomic<std::int64_t> written{0};       // stored by Write so far
    std::atomic<std::int64_t> readPosition{0};  // the library's, as last reported
    std::atomic<std::int64_t> silence{0};
    std::atomic<std::int64_t> skipped{0};
    std::atomic<bool> readerDone{false};
    std::atomic<bool> writerDone{false};  // stopped its role and returned
    std::atomic<bool> writerFailed{false};
    // An interrupt: both sides stop where they are.
    std::atomic<bool> stopRequested{false};

    bool Stopping() const { return stopRequested.load(); }

    // Sleeps until `until` or a stop, whichever comes first: a pause, a
    // stall or a paced Write may be long, an interrupt must not wait for it.
    void SleepUntil(Clock::time_point until) const {
        constexpr auto Slice = std::chrono::milliseconds(10);
        for (auto now = Clock::now(); now < until && !Stopping(); now = Clock::now()) {
            std::this_thread::sleep_for(std::min<Clock::duration>(Slice, until - now));
        }
    }

    double SecondsSinceStart() const {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

}  // namespace Tavstream

#endif  // TAVSTREAM_STREAM_H
