#include "Reader.h"

#include <algorithm>
#include <thread>

#include "HostPlatform.h"
#include "ReadObserver.h"

namespace Tavstream {

namespace {

using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::RingBufferCapacity;

// How long the event-driven Reader waits for its event before it reads
// again anyway: the library drops the event at any stop, after which it is
// never set again (see ReaderReport::notifyEventDropped).
constexpr int NotifyWaitMs = 10;
constexpr auto PollInterval = std::chrono::milliseconds(1);
// The Reader samples the Writer's progress this often while it stalls.
constexpr auto StallSlice = std::chrono::milliseconds(10);
// Samples closer than this with an unchanged count are not kept.
constexpr double SampleSpacing = 0.005;

class ReaderLoop {
public:
    ReaderLoop(StreamShared& shared, ILogger* forward)
        : _shared(shared), _observer(forward), _buffer(static_cast<std::size_t>(shared.block)) {
        if (shared.bytes.FinalSize() >= 0) {
            _report.output.reserve(static_cast<std::size_t>(shared.bytes.FinalSize()));
        }
    }

    ReaderReport Run();

private:
    void StallIfDue();
    // One Read or Read2; false when it failed and the stream cannot go on.
    bool ReadOnce();
    bool TakeData(int count, double callEnd);
    void TakeSilence(int count, double callStart, double callEnd);
    void WaitForData();
    // Notes an overwrite of unread bytes, from what the Writer has published.
    void WatchForOverrun(double now);
    // What the Reader can tell is buffered without a read: what the Writer
    // has stored and the Reader has not read, of which the ring holds at
    // most its capacity.
    std::int64_t EstimatedBuffered() const;
    void Sample(double now, std::int64_t buffered);
    std::string Where() const { return " at stream byte " + std::to_string(_position); }
    // True once the stream's length is known and all of it has been read.
    bool AtEnd() const {
        const std::int64_t length = _shared.bytes.FinalSize();
        return length >= 0 && _position >= length;
    }

    StreamShared& _shared;
    ReadObserver _observer;
    std::vector<char> _buffer;
    ReaderReport _report;
    std::int64_t _position = 0;  // the library's read position
    std::size_t _nextStall = 0;
    bool _overrunOpen = false;
    bool _lastWasSilence = false;
};

ReaderReport ReaderLoop::Run() {
    // The Reader's start reset the library's read position to 0, and the
    // Writer stores exactly the stream's bytes: the stream ends at their
    // length, known from the start for a file, at the end for a capture.
    while (!AtEnd() && !_shared.Stopping()) {
        if (_shared.writerFailed.load()) {
            _report.failure = "the Writer failed" + Where();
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
            const double t = _shared.SecondsSinceStart();
            WatchForOverrun(t);
            Sample(t, EstimatedBuffered());
        }
        span.end = _shared.SecondsSinceStart();
        _report.stalls.push_back(span);
    }
}

bool ReaderLoop::ReadOnce() {
    const ReaderMode mode = _shared.options.reader;
    // No more than the stream has left, once its length is known: a Read2
    // asking for more would wait for bytes that never come.
    const std::int64_t length = _shared.bytes.FinalSize();
    const int request = static_cast<int>(
        length < 0 ? _shared.block : std::min<std::int64_t>(_shared.block, length - _position));
    // Read before the call: a stop that ends a capture comes after it.
    const bool writerStopped = _shared.writerStopped.load();
    const double callStart = _shared.SecondsSinceStart();
    WatchForOverrun(callStart);

    _observer.BeginCall();
    const int got = mode == ReaderMode::Read2 ? Read2(_buffer.data(), request, &_observer)
                                              : Read(_buffer.data(), request, &_observer);
    const double callEnd = _shared.SecondsSinceStart();
    if (mode == ReaderMode::Event && _observer.PartialReads()) {
        _report.notifyEventDropped = true;
    }

    if (_observer.Traced()) {
        if (!TakeData(got, callEnd)) {
            return false;
        }
        if (got < request) {
            WaitForData();
        }
        return true;
    }
    // Read2 delivers its count without a trace line only as silence.
    if (mode == ReaderMode::Read2 && got == request) {
        // The stop at the end of a capture ends a wait for a block that
        // never comes with silence: that is no part of the stream.
        if (!writerStopped && _shared.writerStopped.load()) {
            return true;
        }
        TakeSilence(got, callStart, callEnd);
        return true;
    }
    if (mode == ReaderMode::Event && got == 0 && _observer.NotEnoughReturning()) {
        WaitForData();
        return true;
    }
    _report.failure = std::string(mode == ReaderMode::Read2 ? "Read2" : "Read") + " returned " +
                      std::to_string(got) + " for " + std::to_string(request) + " bytes" + Where();
    return false;
}

bool ReaderLoop::TakeData(int count, double callEnd) {
    const std::int64_t after = _observer.ReadPosition();
    const std::int64_t from = after - count;
    if (count < 0 || from < _position || after > _shared.bytes.Size()) {
        _report.failure = "the library reported read position " + std::to_string(after) +
                          " after " + std::to_string(count) + " bytes" + Where();
        return false;
    }
    if (from > _position) {
        const std::int64_t skipped = from - _position;
        _report.skippedBytes += skipped;
        _shared.skipped.fetch_add(skipped);
        if (!_overrunOpen) {
            _report.overrunSpans.push_back({callEnd, callEnd});
        }
        _report.overrunSpans.back().end = callEnd;
        _overrunOpen = false;
    }

    if (_report.dataIntact) {
        _report.firstMismatch =
            _shared.bytes.FirstMismatch(from, _buffer.data(), static_cast<std::size_t>(count));
        _report.dataIntact = _report.firstMismatch < 0;
    }
    _report.output.insert(_report.output.end(), _buffer.data(), _buffer.data() + count);
    _report.dataBytes += count;
    _position = after;
    _shared.readPosition.store(after);
    _lastWasSilence = false;
    Sample(callEnd, _observer.Size() - after);
    return true;
}

void ReaderLoop::TakeSilence(int count, double callStart, double callEnd) {
    _report.output.insert(_report.output.end(), static_cast<std::size_t>(count), '\0');
    _report.silenceBytes += count;
    _shared.silence.fetch_add(count);
    if (_lastWasSilence) {
        _report.silenceSpans.back().end = callEnd;
    } else {
        _report.silenceSpans.push_back({callStart, callEnd});
    }
    _lastWasSilence = true;
    Sample(callEnd, EstimatedBuffered());
}

void ReaderLoop::WaitForData() {
    if (_shared.options.reader == ReaderMode::Event) {
        WaitNotifyEvent(_shared.notifyEvent, NotifyWaitMs);
    } else {
        std::this_thread::sleep_for(PollInterval);
    }
}

void ReaderLoop::WatchForOverrun(double now) {
    if (!_overrunOpen && _shared.written.load() - _position > RingBufferCapacity) {
        _report.overrunSpans.push_back({now, now});
        _overrunOpen = true;
    }
}

std::int64_t ReaderLoop::EstimatedBuffered() const {
    const std::int64_t unread = _shared.written.load() - _position;
    return std::clamp<std::int64_t>(unread, 0, RingBufferCapacity);
}

void ReaderLoop::Sample(double now, std::int64_t buffered) {
    auto& samples = _report.samples;
    if (samples.empty() || samples.back().buffered != buffered ||
        now - samples.back().time >= SampleSpacing) {
        samples.push_back({now, buffered});
    }
}

}  // namespace

ReaderReport RunReader(StreamShared& shared, ILogger* forward) {
    return ReaderLoop(shared, forward).Run();
}

}  // namespace Tavstream
