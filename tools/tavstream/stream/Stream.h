// What the Writer's and the Reader's threads share besides the library: the
// stream's bytes, the settings and a few counters each side publishes for
// the other, for the progress bar and for the end of the stream. The Writer
// is a thread of tavstream's for a file or the built-in signal, and the
// device's callback thread for a capture.
#ifndef TAVSTREAM_STREAM_H
#define TAVSTREAM_STREAM_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "Options.h"
#include "audio/Audio.h"
#include "audio/AudioOutput.h"
#include "stream/StreamBytes.h"

namespace Tavstream {

using Clock = std::chrono::steady_clock;

struct Span {
    double start;  // seconds since the stream started
    double end;
};

struct StreamShared {
    StreamShared(const StreamFormat& format, StreamBytes& bytes, const Options& options, int block)
        : format(format), bytes(bytes), options(options), block(block) {}

    const StreamFormat& format;
    // What the Writer writes; its final size ends the stream.
    StreamBytes& bytes;
    const Options& options;
    const int block;  // bytes per Write and Read
    // Where the Reader hands what it reads, as it reads it.
    AudioOutput* output = nullptr;
    // Why the stream cannot go beyond bytes.Limit(), for a capture that
    // gets there (e.g. "the limit of 1 TiB").
    std::string limitNote;
    void* notifyEvent = nullptr;  // the event-driven Reader's event
    Clock::time_point start;      // set just before the threads start
    bool writerHeldBack = true;   // waits rather than overwrite unread bytes
    // The stream's length as known before it starts: a file's, or a
    // capture's --duration; -1 when only its end will tell.
    std::int64_t expectedBytes = -1;

    std::atomic<std::int64_t> written{0};       // stored by Write so far
    std::atomic<std::int64_t> readPosition{0};  // the library's, as last reported
    std::atomic<std::int64_t> silence{0};
    std::atomic<std::int64_t> skipped{0};
    std::atomic<bool> readerDone{false};
    std::atomic<bool> writerDone{false};  // stopped its role and returned
    // A capture's Writer role stopped for good, the stream's length final:
    // silence a Read2 returns from now on only ended its wait.
    std::atomic<bool> writerStopped{false};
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
