#include "stream/Reader.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "platform/HostPlatform.h"
#include "stream/LibraryStatus.h"

namespace Tavstream {

namespace {

using Velmor::Capture::Internal::ILogger;

// How long the event-driven Reader waits for its event before it reads
// again anyway: the library drops the event at any stop, after which it is
// never set again (see ReaderReport::notifyEventDropped).
constexpr int NotifyWaitMs = 10;
constexpr auto PollInterval = std::chrono::milliseconds(1);
// The Reader samples the library's status this often while it stalls.
constexpr auto StallSlice = std::chrono::milliseconds(10);
// Samples closer than this with an unchanged count are not kept.
constexpr double SampleSpacing = 0.005;
// TavRead2Ex waits at most this long beyond what its count of silence lasts
// (bytes / 32 ms, the library's pace while no Writer is started, which a
// shorter time-out would cut short every time, so that no silence came).
// Between calls the Reader looks at an interrupt and at a failed Writer
// itself: no stop from another thread is needed to end its wait.
constexpr int WaitMarginMs = 500;
constexpr int SilenceBytesPerMs = 32;

constexpr std::uint32_t ReaderAndStorage = TAV_STATUS_READER_STARTED | TAV_STATUS_STORAGE;

class ReaderLoop {
public:
    ReaderLoop(StreamShared& shared, ILogger* logger)
        : _shared(shared),
          _logger(logger),
          _buffer(static_cast<std::size_t>(shared.block)),
          _seen(LibraryStatus()) {}

    ReaderReport Run();

private:
    void StallIfDue();
    // One call; false when it failed and the stream cannot go on.
    bool ReadOnce();
    bool Read2Once(int request);
    bool ReadNonBlocking(int request);
    // The library passed over `skipped` overwritten bytes and its next byte
    // is at stream offset `offset`, which must be where tavstream's own
    // count of the stream puts it.
    bool Advance(std::int64_t skipped, std::int64_t offset, double callEnd);
    bool TakeData(int count);
    bool TakeSilence(int count, double callStart, double callEnd);
    void WaitForData();
    // What the library reports now: the chart's buffered count, and an
    // overrun under way (bytes overwritten that the next read will skip).
    void Observe(const TavStatus& status, double now);
    void Sample(double now, std::int64_t buffered);
    bool ToOutput(const char* data, std::size_t count);
    void AddSpan(std::vector<Span>& spans, Span span);
    bool Fail(const std::string& what) {
        _report.failure = what + " at stream byte " + std::to_string(_position);
        return false;
    }
    // True once the stream's length is known and all of it has been read.
    bool AtEnd() const {
        const std::int64_t length = _shared.bytes.FinalSize();
        return length >= 0 && _position >= length;
    }

    StreamShared& _shared;
    ILogger* _logger;
    std::vector<char> _buffer;
    ReaderReport _report;
    // The stream offset of the next byte the Reader gets: tavstream's own
    // count, which every report of the library's must agree with.
    std::int64_t _position = 0;
    // The library's status as last seen: what one Read did is the change
    // in its totals (only the Reader's calls change totalRead and
    // totalSkipped, and this is the Reader's thread).
    TavStatus _seen;
    std::size_t _nextStall = 0;
    bool _overrunOpen = false;
    bool _lastWasSilence = false;
    // Samples closer than this with an unchanged count are not kept; it
    // doubles each time the samples are thinned out.
    double _sampleSpacing = SampleSpacing;
};

ReaderReport ReaderLoop::Run() {
    // The Reader's start reset the library's stream offsets to 0, and the
    // Writer stores exactly the stream's bytes: the stream ends at their
    // length, known from the start for a file, at the end for a capture.
    while (!AtEnd() && !_shared.Stopping()) {
        if (_shared.writerFailed.load()) {
            Fail("the Writer failed");
            break;
        }
        StallIfDue();
        if (!ReadOnce()) {
            break;
        }
    }
    _report.seconds = _shared.SecondsSinceStart();
    _shared.readerDone.store(true);
    return std::move(_report);
}

void ReaderLoop::StallIfDue() {
    const auto& stalls = _shared.options.readerStalls;
    const double rate = _shared.format.BytesPerSecond();
    while (_nextStall < stalls.size() && _position >= stalls[_nextStall].atSeconds * rate) {
        Span span;
        span.start = _shared.SecondsSinceStart();
        const auto until =
            Clock::now() + std::chrono::milliseconds(stalls[_nextStall++].milliseconds);
        // The end of a capture ends a stall too: what is buffered is read.
        for (auto now = Clock::now();
             now < until && !_shared.Stopping() && !_shared.writerStopped.load();
             now = Clock::now()) {
            std::this_thread::sleep_for(std::min<Clock::duration>(StallSlice, until - now));
            Observe(LibraryStatus(), _shared.SecondsSinceStart());
        }
        span.end = _shared.SecondsSinceStart();
        _report.stalls.push_back(span);
    }
}

bool ReaderLoop::ReadOnce() {
    // No more than the stream has left, once its length is known: a Read2
    // asking for more would wait for bytes that never come.
    // The length a file's header promised counts too: the Writer says its
    // final length only after its last Write.
    std::int64_t length = _shared.bytes.FinalSize();
    if (length < 0 && _shared.expectedBytes >= 0) {
        length = _shared.expectedBytes;
    }
    const int request = static_cast<int>(
        length < 0
            ? _shared.block
            : std::max<std::int64_t>(0, std::min<std::int64_t>(_shared.block, length - _position)));
    if (request == 0) {
        // All that was promised is read; the Writer is about to say so.
        std::this_thread::sleep_for(PollInterval);
        return true;
    }
    return _shared.options.reader == ReaderMode::Read2 ? Read2Once(request)
                                                       : ReadNonBlocking(request);
}

bool ReaderLoop::Read2Once(int request) {
    // Read before the call: a stop that ends a capture comes after it.
    const bool writerStopped = _shared.writerStopped.load();
    const double callStart = _shared.SecondsSinceStart();
    TavReadInfo info{};
    info.structSize = sizeof info;
    const int got = TavRead2Ex(_buffer.data(), request, request / SilenceBytesPerMs + WaitMarginMs,
                               &info, _logger);
    const double callEnd = _shared.SecondsSinceStart();
    const std::string call = "TavRead2Ex of " + std::to_string(request) + " bytes";

    switch (info.outcome) {
        case TAV_READ_DATA:
        case TAV_READ_SILENCE_NO_WRITER:
        case TAV_READ_SILENCE_STOPPED:
        case TAV_READ_TIMED_OUT:
            break;
        default:
            return Fail(call + " returned " + std::to_string(got) + " with outcome " +
                        std::to_string(info.outcome));
    }
    // Whatever the outcome: a call may skip an overrun and then time out.
    if (!Advance(info.skipped, info.streamOffset, callEnd)) {
        return false;
    }
    if (info.outcome == TAV_READ_TIMED_OUT) {
        ++_report.timeouts;
    } else if (info.outcome == TAV_READ_DATA) {
        if (got != request || info.dataBytes != got || info.silenceBytes != 0) {
            return Fail(call + " returned " + std::to_string(got) + ", reported " +
                        std::to_string(info.dataBytes) + " data bytes");
        }
        if (!TakeData(got)) {
            return false;
        }
    } else {
        if (got != request || info.silenceBytes != got || info.dataBytes != 0) {
            return Fail(call + " returned " + std::to_string(got) + ", reported " +
                        std::to_string(info.silenceBytes) + " bytes of silence");
        }
        // The stop at the end of a capture ends a wait for a block that
        // never comes with silence: that is no part of the stream.
        if (!writerStopped && _shared.writerStopped.load()) {
            _report.endSilenceBytes += got;
        } else if (!TakeSilence(got, callStart, callEnd)) {
            return false;
        }
    }
    Observe(LibraryStatus(), callEnd);
    return true;
}

bool ReaderLoop::ReadNonBlocking(int request) {
    const ReaderMode mode = _shared.options.reader;
    const int got = Read(_buffer.data(), request, _logger);
    const double callEnd = _shared.SecondsSinceStart();
    const TavStatus status = LibraryStatus();
    const std::int64_t skipped = status.totalSkipped - _seen.totalSkipped;
    const std::int64_t read = status.totalRead - _seen.totalRead;
    const std::string call = "Read of " + std::to_string(request) + " bytes";
    if (mode == ReaderMode::Event && (status.flags & TAV_STATUS_NOTIFY_EVENT) == 0) {
        _report.notifyEventDropped = true;
    }
    if (got < 0 || got > request || read != got) {
        return Fail(call + " returned " + std::to_string(got) + ", the library counted " +
                    std::to_string(read) + " bytes read");
    }
    if (got == 0 && (status.flags & ReaderAndStorage) != ReaderAndStorage) {
        return Fail(call + " returned 0: the Reader role is not started");
    }
    // The library's own read position (the next byte, before any skip
    // still pending) lies just past what this call delivered.
    const std::int64_t after = status.streamRead - status.pendingSkip;
    if (!Advance(skipped, after - got, callEnd) || !TakeData(got)) {
        return false;
    }
    Observe(status, callEnd);
    // With a notify event a Read is all or nothing: 0 says wait for it.
    if (got < request) {
        WaitForData();
    }
    return true;
}

bool ReaderLoop::Advance(std::int64_t skipped, std::int64_t offset, double callEnd) {
    if (skipped < 0 || offset != _position + skipped) {
        return Fail("the library reported stream byte " + std::to_string(offset) + " after " +
                    std::to_string(skipped) + " bytes skipped");
    }
    if (skipped == 0) {
        return true;
    }
    _report.skippedBytes += skipped;
    _shared.skipped.fetch_add(skipped);
    if (!_overrunOpen) {
        AddSpan(_report.overrunSpans, {callEnd, callEnd});
    }
    _report.overrunSpans.back().end = callEnd;
    _overrunOpen = false;
    _position = offset;
    _shared.readPosition.store(_position);
    return true;
}

bool ReaderLoop::TakeData(int count) {
    if (count == 0) {
        return true;
    }
    if (_position + count > _shared.bytes.Size()) {
        return Fail("the library delivered " + std::to_string(count) +
                    " bytes of data not yet written");
    }
    if (_report.dataIntact) {
        const std::int64_t mismatch =
            _shared.bytes.FirstMismatch(_position, _buffer.data(), static_cast<std::size_t>(count));
        if (mismatch == StreamBytes::NotKept) {
            return Fail("the Writer got more than " + std::to_string(_shared.bytes.Window()) +
                        " bytes ahead of the Reader's check");
        }
        _report.firstMismatch = mismatch;
        _report.dataIntact = mismatch < 0;
    }
    // Counted first: read from the ring, whether or not the output takes it.
    _report.dataBytes += count;
    const std::int64_t at = _position;
    _position += count;
    _shared.readPosition.store(_position);
    _lastWasSilence = false;
    if (!ToOutput(_buffer.data(), static_cast<std::size_t>(count))) {
        _position = at;  // where the failure is reported
        return false;
    }
    return true;
}

bool ReaderLoop::TakeSilence(int count, double callStart, double callEnd) {
    _report.silenceBytes += count;
    _shared.silence.fetch_add(count);
    if (!ToOutput(nullptr, static_cast<std::size_t>(count))) {
        return false;
    }
    if (_lastWasSilence) {
        _report.silenceSpans.back().end = callEnd;
    } else {
        AddSpan(_report.silenceSpans, {callStart, callEnd});
    }
    _lastWasSilence = true;
    return true;
}

// Null `data`: `count` bytes of silence.
bool ReaderLoop::ToOutput(const char* data, std::size_t count) {
    if (_shared.output == nullptr) {
        return true;
    }
    try {
        if (data != nullptr) {
            _shared.output->Append(data, count);
        } else {
            _shared.output->AppendSilence(count);
        }
    } catch (const std::exception& error) {
        return Fail(error.what());
    }
    _report.outputBytes += static_cast<std::int64_t>(count);
    return true;
}

// Past MaxSpans, a span joins the last one: the chart still covers it.
void ReaderLoop::AddSpan(std::vector<Span>& spans, Span span) {
    if (spans.size() >= MaxSpans) {
        spans.back().end = span.end;
    } else {
        spans.push_back(span);
    }
}

void ReaderLoop::WaitForData() {
    if (_shared.options.reader == ReaderMode::Event) {
        WaitNotifyEvent(_shared.notifyEvent, NotifyWaitMs);
    } else {
        std::this_thread::sleep_for(PollInterval);
    }
}

void ReaderLoop::Observe(const TavStatus& status, double now) {
    _seen = status;
    if (!_overrunOpen && status.pendingSkip > 0) {
        AddSpan(_report.overrunSpans, {now, now});
        _overrunOpen = true;
    }
    Sample(now, status.buffered);
}

void ReaderLoop::Sample(double now, std::int64_t buffered) {
    auto& samples = _report.samples;
    // Every change is kept until the points first fill up; from then on
    // only one point per spacing.
    const bool thinned = _sampleSpacing > SampleSpacing;
    if (!samples.empty() && (samples.back().buffered == buffered || thinned) &&
        now - samples.back().time < _sampleSpacing) {
        return;
    }
    // Full: every other point goes, and from now on points come half as
    // often, so that a stream of any length keeps at most MaxSamples.
    if (samples.size() >= MaxSamples) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < samples.size(); i += 2) {
            samples[kept++] = samples[i];
        }
        samples.resize(kept);
        _sampleSpacing *= 2;
        if (now - samples.back().time < _sampleSpacing) {
            return;
        }
    }
    samples.push_back({now, buffered});
}

}  // namespace

ReaderReport RunReader(StreamShared& shared, ILogger* logger) {
    return ReaderLoop(shared, logger).Run();
}

}  // namespace Tavstream
