#include "stream/Writer.h"

#include <TavRingBuffer.h>

#include <algorithm>
#include <exception>
#include <thread>

namespace Tavstream {

namespace {

using Velmor::Capture::Internal::RingBufferCapacity;

// Stops the Writer role for a while: a Reader in Read2 gets silence meanwhile.
Span Pause(const StreamShared& shared, int milliseconds) {
    Span span;
    span.start = shared.SecondsSinceStart();
    Uninitialize(false);
    shared.SleepUntil(Clock::now() + std::chrono::milliseconds(milliseconds));
    Initialize(false, nullptr);
    span.end = shared.SecondsSinceStart();
    return span;
}

}  // namespace

WriterReport RunWriter(StreamShared& shared, SampleSource& samples) {
    WriterReport report;
    const double rate = shared.format.BytesPerSecond();
    const auto& pauses = shared.options.writerPauses;
    std::size_t nextPause = 0;
    // Where the paced schedule starts; moved on by each pause so that the
    // Writer does not hurry to make up for it.
    Clock::time_point scheduleStart = shared.start;
    // Nothing the Reader has yet to check may leave the window of kept
    // bytes; a Writer held back keeps within the ring, which is less.
    const auto window = static_cast<std::int64_t>(shared.bytes.Window());
    const std::int64_t ahead = shared.writerHeldBack ? RingBufferCapacity : window;
    std::vector<char> block(static_cast<std::size_t>(shared.block));

    std::int64_t position = 0;
    // A Reader done before the end failed (its output cannot be written):
    // the stream ends there.
    while (!shared.Stopping() && !shared.readerDone.load()) {
        // The input is read a block at a time, as it is written.
        const std::size_t room = static_cast<std::size_t>(
            std::min<std::int64_t>(shared.block, shared.bytes.Limit() - position));
        std::size_t got = 0;
        try {
            got = samples.Read(block.data(), room);
        } catch (const std::exception& error) {
            report.failure = error.what();
            shared.writerFailed.store(true);
            break;
        }
        if (got == 0) {
            break;
        }
        const int count = static_cast<int>(got);
        while (nextPause < pauses.size() && position >= pauses[nextPause].atSeconds * rate) {
            const Span span = Pause(shared, pauses[nextPause++].milliseconds);
            report.pauses.push_back(span);
            scheduleStart += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(span.end - span.start));
        }
        // A host that must not lose data keeps the Writer within the
        // capacity of what the Reader has read; one free to overwrite still
        // keeps within the window the Reader checks against.
        while (position + count - shared.readPosition.load() > ahead && !shared.readerDone.load() &&
               !shared.Stopping()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (shared.options.realtime) {
            // A capture device hands over a block once it has been recorded.
            shared.SleepUntil(scheduleStart +
                              std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>((position + count) / rate)));
        }
        if (shared.Stopping()) {
            break;
        }

        // The reference copy first: the Reader checks each byte it gets
        // against it, and it can get none before the Write.
        shared.bytes.Append(block.data(), got);
        const int stored = Write(block.data(), count);
        if (stored != count) {
            report.failure = "Write stored " + std::to_string(stored) + " of " +
                             std::to_string(count) + " bytes at stream byte " +
                             std::to_string(position);
            shared.writerFailed.store(true);
            break;
        }
        position += count;
        shared.written.store(position);
    }
    shared.bytes.Finish();
    report.bytes = position;
    report.seconds = shared.SecondsSinceStart();

    // The stop comes only once the Reader has everything, as a host that
    // stops its capture would: a stop ends a Read2 that waits for bytes not
    // yet written with silence. At an interrupt that silence is what ends
    // the Reader's wait.
    while (!shared.readerDone.load() && !shared.writerFailed.load() && !shared.Stopping()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Uninitialize(false);
    return report;
}

}  // namespace Tavstream
