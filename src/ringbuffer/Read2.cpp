// Read2: the Reader's blocking transfer. It delivers exactly the requested
// count: data when enough is buffered, otherwise it waits for a write while a
// Writer is started, and returns silence on a stop or when no Writer is there.
//
// One call is a loop of passes under the lock, each in these steps:
// - end the wait, when the previous pass waited: a write starts the call
//   over; a stop delivers the count if it is buffered and the Reader still
//   started (a Writer that wrote its last block and stopped while this call
//   was on its way into the wait gets that block, not silence), silence
//   otherwise; a time-out delivers the count if it is buffered, nothing
//   otherwise;
// - refuse: bad arguments with 0, a Reader not started or no storage with
//   silence;
// - deliver what is buffered, when the count is;
// - pace silence, when no Writer is started;
// - wait for a write or a stop, the lock released (the wake-up protocol of
//   WakeUps.h, checked by tests/protocol/ring.pml).
//
// TavRead2Ex is this same code with a time-out and a report (TavReadInfo):
// Read2 is the call with no time-out and no report, so the two cannot drift
// apart. A time-out ends a wait as a stop does, except that the call then
// delivers its count only if it is buffered and otherwise nothing: a
// timed-out wait takes no set of the data event, so the wake-up counts are
// settled as after a stop.
#include <TavRingBuffer.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "../platform/Platform.h"
#include "CriticalSection.h"
#include "ReadSteps.h"
#include "Refusal.h"
#include "RingState.h"
#include "SilencePace.h"
#include "TraceLine.h"
#include "WakeUps.h"

namespace Velmor::Capture::Internal {

namespace {

const wchar_t* const Function = L"TavRead2";

constexpr std::int64_t NanosecondsPerMillisecond = 1000000;

// The stream offset of the next byte a read gets, after any pending skip.
std::int64_t NextByte(std::int64_t size, int capacity, std::int64_t readPosition) {
    return size - HeldBytes(size, capacity, readPosition);
}

}  // namespace

// One call: its arguments, what it delivered so far (for info) and its
// time-out, and the steps of its passes.
struct RingState::Read2Call {
    Read2Call(TavRingBuffer& ring, char* data, int bytes, int timeoutMs, TavReadInfo* info,
              ILogger* logger)
        : ring(ring),
          data(data),
          bytes(bytes),
          timeoutMs(timeoutMs),
          info(info),
          logger(logger),
          // Read once: the caller's size decides whether info may be written
          // at all.
          reportWanted(info != nullptr && info->structSize >= sizeof(TavReadInfo)) {}

    // Looked up only where a call counts something: a call that finds its
    // data pays nothing for the counts.
    RingState& State() const { return RingState::Of(ring); }

    void Log(LogLevel level, const wchar_t* message, int line) const {
        LogTo(logger, level, message, Function, line);
    }

    // Fills info and returns result. Written field by field (not built whole
    // and copied): a copy that reads back a struct just written in pieces
    // stalls on the store buffer, which costs the reporting read more than
    // everything else it does.
    int Finish(int result, int outcome) {
        if (reportWanted) {
            info->structSize = sizeof(TavReadInfo);
            info->outcome = outcome;
            info->dataBytes = report.dataBytes;
            info->silenceBytes = report.silenceBytes;
            info->skipped = report.skipped;
            info->streamOffset = report.streamOffset;
        }
        return result;
    }

    // Under the lock, for a call that delivers no data.
    void NextByteAt() {
        report.streamOffset = NextByte(ring._size, ring._capacity, ring._readPosition);
    }

    // Under the lock: a Reader lapped by the Writer skips to the oldest byte
    // still held.
    void Repair() {
        if (const std::int64_t skipped =
                RepairOverrun(ring._size, ring._capacity, ring._readPosition)) {
            report.skipped += skipped;
            RingState::CountSkip(ring, skipped);
        }
    }

    // A positive time-out runs from the call's first look at the ring, with
    // the lock held: the clock is read only by a call that would wait or
    // sleep, so that one that finds its data pays nothing for it.
    std::int64_t TimeLeft(std::int64_t now) {
        if (timeoutMs == 0) {
            return 0;
        }
        if (!deadlineSet) {
            deadline = now + timeoutMs * NanosecondsPerMillisecond;
            deadlineSet = true;
        }
        return deadline > now ? deadline - now : 0;
    }

    TavRingBuffer& ring;
    char* const data;
    const int bytes;
    const int timeoutMs;  // negative: none
    TavReadInfo* const info;
    ILogger* const logger;
    const bool reportWanted;
    struct {
        std::int32_t dataBytes = 0;
        std::int32_t silenceBytes = 0;
        std::int64_t skipped = 0;
        std::int64_t streamOffset = 0;
    } report;
    bool deadlineSet = false;
    std::int64_t deadline = 0;
    std::uint16_t roundAtWait = 0;  // WakeUps::BeginWait's, for the last wait

    // The steps of a pass, under the lock (each releases it where it says).
    // A step's result is the call's, or none: the call goes on to its next
    // step. All are defined inline, for speed alone: so that the compiler
    // takes the call apart into registers, as it did the one function these
    // steps were. Were any of them a real call, the whole object would have
    // to be built in memory first, which costs a read that finds its data
    // (the common Write + Read2 pair) 5 to 18% more.
    using Result = std::optional<int>;
    Result EndTheWait(CriticalSection& section, WaitEnd ended);
    Result Refuse();
    Result DeliverBuffered();
    Result PaceSilenceWithoutWriter(CriticalSection& section);
    int TimeOut(CriticalSection& section);
    WaitEnd Wait(CriticalSection& section);

private:
    int CopyOutCount();
    void CountSilenceAndLog(CriticalSection& section, const wchar_t* message, int line);
    int DeliverSilence(int outcome);
};

// The copy-out of a pass that found the count buffered, under the lock.
inline int RingState::Read2Call::CopyOutCount() {
    const int bytesToRead = bytes;
    report.streamOffset = ring._readPosition;
    if (!CopyOut(ring._buffer, ring._capacity, ring._readPosition, data, bytesToRead)) {
        Log(LogLevel::Error, L"memcpy_s failed.", __LINE__);
        return Finish(Refused(TAV_REFUSAL_COPY_FAILED), TAV_READ_REFUSED);
    }
    ring._readPosition += bytesToRead;
    report.dataBytes = bytesToRead;
    Finish(bytesToRead, TAV_READ_DATA);  // before the trace line, which may throw
    if (logger != nullptr) {
        Log(LogLevel::Info,
            ReadTraceLine(bytes, ring._capacity, bytesToRead, ring._size, ring._writePosition,
                          ring._readPosition)
                .c_str(),
            __LINE__);
    }
    return bytesToRead;
}

// Silence counted under the lock, then its message without it: should the
// host's logger throw, the call delivers nothing and the count is taken back.
inline void RingState::Read2Call::CountSilenceAndLog(CriticalSection& section,
                                                     const wchar_t* message, int line) {
    State().counts.silence += bytes;
    section.Leave();
    try {
        Log(LogLevel::Info, message, line);
    } catch (...) {
        CriticalSection again(ring._lock);
        State().counts.silence -= bytes;
        throw;
    }
}

// The silence a call delivers, once it is counted and its message is out.
inline int RingState::Read2Call::DeliverSilence(int outcome) {
    std::memset(data, 0, bytes);
    report.silenceBytes = bytes;
    return Finish(bytes, outcome);
}

// Nothing delivered: "Wait timed out." once the lock is released.
inline int RingState::Read2Call::TimeOut(CriticalSection& section) {
    section.Leave();
    Log(LogLevel::Info, L"Wait timed out.", __LINE__);
    return Finish(Refused(TAV_REFUSAL_NONE), TAV_READ_TIMED_OUT);
}

// The step after a wait (or the sleep of a time-out), with the lock retaken.
inline RingState::Read2Call::Result RingState::Read2Call::EndTheWait(CriticalSection& section,
                                                                     WaitEnd ended) {
    if (ended == WaitEnd::SleptOut) {
        --State().sleepersToReturn;
    } else {
        WakeUps(ring).EndWait(roundAtWait, ended);
    }
    switch (ended) {
        case WaitEnd::NewData:
            return std::nullopt;  // the whole call starts over, its checks included
        case WaitEnd::Failed:
            NextByteAt();
            section.Leave();
            Log(LogLevel::Info, L"WaitForSingleObjects failed.", __LINE__);
            return Finish(Refused(TAV_REFUSAL_WAIT_FAILED), TAV_READ_WAIT_FAILED);
        default:
            break;
    }
    // A stop or the time-out. The Writer may have written the count (and
    // stopped) while this call was on its way into the wait; that data is
    // delivered, not replaced by silence that would shift the stream or by
    // nothing. Delivered as a normal pass does, with the read trace line
    // alone: "Terminate event received." goes with silence only.
    if (ring._readerInitialized && ring._buffer != nullptr) {
        Repair();
        if (Available(ring._size, ring._readPosition) >= bytes) {
            return CopyOutCount();
        }
    }
    NextByteAt();
    if (ended == WaitEnd::Stopped) {
        CountSilenceAndLog(section, L"Terminate event received.", __LINE__);
        RecordRefusal(TAV_REFUSAL_NONE);  // silence is no refusal
        return DeliverSilence(TAV_READ_SILENCE_STOPPED);
    }
    return TimeOut(section);
}

// Bad arguments are refused with 0 and data untouched; a Reader not started
// or no storage yet gets silence at once, counted once its message is out.
inline RingState::Read2Call::Result RingState::Read2Call::Refuse() {
    if (data == nullptr) {
        NextByteAt();
        Log(LogLevel::Error, L"Invalid argument (data).", __LINE__);
        return Finish(Refused(TAV_REFUSAL_DATA), TAV_READ_REFUSED);
    }
    // More than the capacity could never be buffered: waiting for it would
    // only end with a stop, so it is refused outright.
    if (bytes <= 0 || bytes > RingBufferCapacity) {
        NextByteAt();
        Log(LogLevel::Error, L"Invalid argument (bytes).", __LINE__);
        return Finish(Refused(TAV_REFUSAL_BYTES), TAV_READ_REFUSED);
    }
    if (info != nullptr && !reportWanted) {
        // Shorter than the report: nothing may be written into it.
        Log(LogLevel::Error, L"Invalid argument (info).", __LINE__);
        return Refused(TAV_REFUSAL_INFO);
    }
    const auto notStarted = [&](std::int32_t refusal, const wchar_t* message, int line) {
        NextByteAt();
        Log(LogLevel::Error, message, line);
        RecordRefusal(refusal);
        State().counts.silence += bytes;
        return DeliverSilence(TAV_READ_SILENCE_NOT_STARTED);
    };
    if (!ring._readerInitialized) {
        return notStarted(TAV_REFUSAL_READER_NOT_STARTED,
                          L"TavRingBuffer not initialized by Reader.", __LINE__);
    }
    if (ring._buffer == nullptr) {
        return notStarted(TAV_REFUSAL_NOT_INITIALIZED, L"TavRingBuffer not initialized at all.",
                          __LINE__);
    }
    return std::nullopt;
}

// The count, when it is buffered (after an overrun repair).
inline RingState::Read2Call::Result RingState::Read2Call::DeliverBuffered() {
    Repair();
    if (Available(ring._size, ring._readPosition) >= bytes) {
        return CopyOutCount();
    }
    report.streamOffset = ring._readPosition;
    return std::nullopt;
}

// No Writer: silence at 32 bytes per millisecond, so that a Reader calling
// in a loop keeps the stream's rate while the Writer is away. When the pace
// outlasts the time left, the call sleeps that instead and returns none: it
// then times out, with one last look at the ring when it wakes.
inline RingState::Read2Call::Result RingState::Read2Call::PaceSilenceWithoutWriter(
    CriticalSection& section) {
    const std::int64_t now = Platform::SteadyNanoseconds();
    const std::int64_t due = SilenceDue(ring, now, bytes);
    if (timeoutMs >= 0 && due - now > TimeLeft(now)) {
        ++State().sleepersToReturn;
        section.Leave();
        try {
            Log(LogLevel::Info, L"TavRingBuffer not initialized by Writer.", __LINE__);
        } catch (...) {
            CriticalSection again(ring._lock);
            --State().sleepersToReturn;
            throw;
        }
        if (timeoutMs > 0) {
            Platform::SleepNanoseconds(deadline - Platform::SteadyNanoseconds());
        }
        return std::nullopt;
    }
    PaceSilence(ring, due);
    CountSilenceAndLog(section, L"TavRingBuffer not initialized by Writer.", __LINE__);
    RecordRefusal(TAV_REFUSAL_NONE);  // silence for want of a Writer is no refusal
    Platform::SleepNanoseconds(due - Platform::SteadyNanoseconds());
    return DeliverSilence(TAV_READ_SILENCE_NO_WRITER);
}

// The wait for a write or a stop, counted from before the lock is released
// until EndTheWait has retaken it (WakeUps.h).
inline WaitEnd RingState::Read2Call::Wait(CriticalSection& section) {
    WakeUps wakeUps(ring);
    roundAtWait = wakeUps.BeginWait();
    section.Leave();
    try {
        ring.LogInfo(L"Not enough data. Waiting for new data...", Function, __LINE__);
    } catch (...) {
        // The host's logger threw: this call will not wait after all.
        CriticalSection again(ring._lock);
        wakeUps.EndWait(roundAtWait, WaitEnd::NotWaited);
        throw;
    }
    // What is left of the time-out once the message is out, in whole
    // milliseconds rounded up, so that the wait does not end early.
    int waitMs = -1;
    if (timeoutMs >= 0) {
        const std::int64_t left = TimeLeft(Platform::SteadyNanoseconds());
        waitMs =
            static_cast<int>((left + NanosecondsPerMillisecond - 1) / NanosecondsPerMillisecond);
    }
    const WaitEnd ended = wakeUps.Wait(waitMs);
    if (ended == WaitEnd::NewData) {
        try {
            Log(LogLevel::Info, L"New data event received.", __LINE__);
        } catch (...) {
            CriticalSection again(ring._lock);
            wakeUps.EndWait(roundAtWait, ended);
            throw;
        }
    }
    return ended;
}

int TavRingBuffer::Read2(char* data, int bytes, ILogger* logger) {
    return RingState::Read2(*this, data, bytes, -1, nullptr, logger);
}

int RingState::Read2(TavRingBuffer& ring, char* data, int bytes, int timeoutMs, TavReadInfo* info,
                     ILogger* logger) {
    Read2Call call(ring, data, bytes, timeoutMs, info, logger);
    WaitEnd ended = WaitEnd::NotWaited;
    // Each wake-up on new data starts the whole operation over, checks
    // included; a loop, so that many wake-ups do not deepen the stack.
    for (;;) {
        CriticalSection section(ring._lock);
        if (ended != WaitEnd::NotWaited) {
            if (const Read2Call::Result result = call.EndTheWait(section, ended)) {
                return *result;
            }
            ended = WaitEnd::NotWaited;
        }
        if (const Read2Call::Result result = call.Refuse()) {
            return *result;
        }
        if (const Read2Call::Result result = call.DeliverBuffered()) {
            return *result;
        }
        if (!ring._writerInitialized) {
            if (const Read2Call::Result result = call.PaceSilenceWithoutWriter(section)) {
                return *result;
            }
            ended = WaitEnd::SleptOut;
            continue;
        }
        // A zero time-out never waits; a positive one that has run out ends
        // here, on the look just taken.
        if (timeoutMs >= 0 && call.TimeLeft(Platform::SteadyNanoseconds()) == 0) {
            return call.TimeOut(section);
        }
        if (!WakeUps(ring).MayWait()) {
            call.Log(LogLevel::Error, L"Too many calls waiting in Read2.", __LINE__);
            return call.Finish(Refused(TAV_REFUSAL_TOO_MANY_WAITERS), TAV_READ_REFUSED);
        }
        ended = call.Wait(section);
    }
}

}  // namespace Velmor::Capture::Internal
