// Read2: the Reader's blocking transfer. It delivers exactly the requested
// count: data when enough is buffered, otherwise it waits for a write while a
// Writer is started, and returns silence on a stop or when no Writer is there.
//
// The wake-up protocol (checked by tests/protocol/ring.pml). A call that must
// wait counts itself in _pendingWaits under the lock, releases the lock, logs
// "Waiting" and waits on the terminate and data events; it uncounts itself
// when it has retaken the lock. Write sets the data event only while some
// call is counted, which saves a kernel call per write on Windows, and marks
// every counted call as owed a look (_owedWakeUps, _wakeRound). One set of
// the auto-reset event releases one wait, so a call woken by it passes the
// set on while another call is still owed one. The event is reset before the
// lock is released, so that only writes after this call's check can wake it,
// and only when it may be set (_newDataSets) and nobody is owed that set.
// Initialize resets the data event, and while a call is owed a look it sets
// it again, so that a start never takes a wake-up away. It resets the
// terminate event only when it leaves both roles started, so that a stop a
// call met on its way into the wait is not undone by a start of the other
// role: a call waits only while both roles are started. After a stop
// ends the wait, the call delivers its count if it is buffered and the Reader
// still started: a Writer that wrote its last block and stopped while this
// call was on its way into the wait gets that block delivered, not silence.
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

#include "../platform/Platform.h"
#include "CriticalSection.h"
#include "ReadSteps.h"
#include "Refusal.h"
#include "RingState.h"
#include "SilencePace.h"
#include "TraceLine.h"
#include "WakeCount.h"

namespace Velmor::Capture::Internal {

namespace {

// How the call's last wait ended, besides the results of WaitForEither.
constexpr int NotWaited = -100;
constexpr int SleptOut = -101;  // a no-Writer pace outlasted the time left

constexpr std::int64_t NanosecondsPerMillisecond = 1000000;

// The stream offset of the next byte a read gets, after any pending skip.
std::int64_t NextByte(std::int64_t size, int capacity, std::int64_t readPosition) {
    return size - HeldBytes(size, capacity, readPosition);
}

}  // namespace

int TavRingBuffer::Read2(char* data, int bytes, ILogger* logger) {
    return RingState::Read2(*this, data, bytes, -1, nullptr, logger);
}

int RingState::Read2(TavRingBuffer& ring, char* data, int bytes, int timeoutMs, TavReadInfo* info,
                     ILogger* logger) {
    static const wchar_t* const function = L"TavRead2";
    // Looked up only where a call counts something: a call that finds its
    // data pays nothing for the counts.
    const auto state = [&ring]() -> RingState& { return Of(ring); };

    // What the call delivered, for info. Read once: the caller's size
    // decides whether info may be written at all. Written field by field
    // (not built whole and copied): a copy that reads back a struct just
    // written in pieces stalls on the store buffer, which costs the
    // reporting read more than everything else it does.
    struct Report {
        std::int32_t dataBytes = 0;
        std::int32_t silenceBytes = 0;
        std::int64_t skipped = 0;
        std::int64_t streamOffset = 0;
    } report;
    const bool reportWanted = info != nullptr && info->structSize >= sizeof(TavReadInfo);
    const auto finish = [&](int result, int outcome) {
        if (reportWanted) {
            info->structSize = sizeof(TavReadInfo);
            info->outcome = outcome;
            info->dataBytes = report.dataBytes;
            info->silenceBytes = report.silenceBytes;
            info->skipped = report.skipped;
            info->streamOffset = report.streamOffset;
        }
        return result;
    };
    // Under the lock, for a call that delivers no data.
    const auto nextByteAt = [&]() {
        report.streamOffset = NextByte(ring._size, ring._capacity, ring._readPosition);
    };
    const auto repair = [&]() {
        if (const std::int64_t skipped =
                RepairOverrun(ring._size, ring._capacity, ring._readPosition)) {
            report.skipped += skipped;
            CountSkip(ring, skipped);
        }
    };

    // A positive time-out runs from the call's first look at the ring, with
    // the lock held: the clock is read only by a call that would wait or
    // sleep, so that one that finds its data pays nothing for it.
    bool deadlineSet = false;
    std::int64_t deadline = 0;
    const auto timeLeft = [&](std::int64_t now) -> std::int64_t {
        if (timeoutMs == 0) {
            return 0;
        }
        if (!deadlineSet) {
            deadline = now + timeoutMs * NanosecondsPerMillisecond;
            deadlineSet = true;
        }
        return deadline > now ? deadline - now : 0;
    };

    // The copy-out of a pass that found the count buffered, under the lock.
    const auto copyOut = [&]() -> int {
        const int bytesToRead = bytes;
        report.streamOffset = ring._readPosition;
        if (!CopyOut(ring._buffer, ring._capacity, ring._readPosition, data, bytesToRead)) {
            LogTo(logger, LogLevel::Error, L"memcpy_s failed.", function, __LINE__);
            return finish(Refused(TAV_REFUSAL_COPY_FAILED), TAV_READ_REFUSED);
        }
        ring._readPosition += bytesToRead;
        report.dataBytes = bytesToRead;
        finish(bytesToRead, TAV_READ_DATA);  // before the trace line, which may throw
        if (logger != nullptr) {
            LogTo(logger, LogLevel::Info,
                  ReadTraceLine(bytes, ring._capacity, bytesToRead, ring._size, ring._writePosition,
                                ring._readPosition)
                      .c_str(),
                  function, __LINE__);
        }
        return bytesToRead;
    };

    // Silence counted under the lock, then the message without it: should
    // the host's logger throw, the call delivers nothing and the count is
    // taken back.
    const auto silenceAfter = [&](CriticalSection& section, const wchar_t* message, int line) {
        state().counts.silence += bytes;
        section.Leave();
        try {
            LogTo(logger, LogLevel::Info, message, function, line);
        } catch (...) {
            CriticalSection again(ring._lock);
            state().counts.silence -= bytes;
            throw;
        }
    };

    int woken = NotWaited;
    std::uint16_t roundAtWait = 0;  // _wakeRound when the last wait began

    // Under the lock, once the wait is over (or will not happen): no write
    // needs to set the data event for this call any more.
    const auto endWait = [&](int how) {
        --ring._pendingWaits;
        if (roundAtWait != ring._wakeRound && ring._owedWakeUps > 0) {
            --ring._owedWakeUps;  // it takes the look a write owed it now
        }
        // Only calls still counted can be owed a look. Should _wakeRound have
        // wrapped to the same value during a wait, the count errs high, and
        // this bounds it: with one Reader thread the count is cleared at once,
        // so the wrap costs a wake-up for nothing at worst. With two calls in
        // Read2 at once (beyond the contract) the extra look can pass between
        // them while both stay counted.
        if (ring._owedWakeUps > ring._pendingWaits) {
            ring._owedWakeUps = ring._pendingWaits;
        }
        if (how == 1) {
            if (ring._newDataSets > 0) {
                --ring._newDataSets;  // its wait consumed one set
            }
            // One set releases one wait only: a Read2 on another thread
            // that a write also owes a look gets the wake-up passed on.
            if (ring._owedWakeUps > 0) {
                Platform::SetEvent(ring._newDataEvent);
                CountSet(ring._newDataSets);
            }
        }
    };

    // Each wake-up on new data starts the whole operation over, checks
    // included; a loop, so that many wake-ups do not deepen the stack.
    for (;;) {
        CriticalSection section(ring._lock);

        if (woken != NotWaited) {
            if (woken == SleptOut) {
                --state().sleepersToReturn;
            } else {
                endWait(woken);
            }
            if (woken == 0 || woken == Platform::WaitTimedOut || woken == SleptOut) {
                // A stop or the time-out. The Writer may have written the
                // count (and stopped) while this call was on its way into the
                // wait; that data is delivered, not replaced by silence that
                // would shift the stream or by nothing. Delivered as a normal
                // pass does, with the read trace line alone: "Terminate event
                // received." goes with silence only.
                if (ring._readerInitialized && ring._buffer != nullptr) {
                    repair();
                    if (Available(ring._size, ring._readPosition) >= bytes) {
                        return copyOut();
                    }
                }
                nextByteAt();
                if (woken == 0) {
                    silenceAfter(section, L"Terminate event received.", __LINE__);
                    RecordRefusal(TAV_REFUSAL_NONE);  // silence is no refusal
                    std::memset(data, 0, bytes);
                    report.silenceBytes = bytes;
                    return finish(bytes, TAV_READ_SILENCE_STOPPED);
                }
                section.Leave();
                LogTo(logger, LogLevel::Info, L"Wait timed out.", function, __LINE__);
                return finish(Refused(TAV_REFUSAL_NONE), TAV_READ_TIMED_OUT);
            }
            if (woken != 1) {
                nextByteAt();
                section.Leave();
                LogTo(logger, LogLevel::Info, L"WaitForSingleObjects failed.", function, __LINE__);
                return finish(Refused(TAV_REFUSAL_WAIT_FAILED), TAV_READ_WAIT_FAILED);
            }
            woken = NotWaited;
        }

        if (data == nullptr) {
            nextByteAt();
            LogTo(logger, LogLevel::Error, L"Invalid argument (data).", function, __LINE__);
            return finish(Refused(TAV_REFUSAL_DATA), TAV_READ_REFUSED);
        }
        // More than the capacity could never be buffered: waiting for it
        // would only end with a stop, so it is refused outright.
        if (bytes <= 0 || bytes > RingBufferCapacity) {
            nextByteAt();
            LogTo(logger, LogLevel::Error, L"Invalid argument (bytes).", function, __LINE__);
            return finish(Refused(TAV_REFUSAL_BYTES), TAV_READ_REFUSED);
        }
        if (info != nullptr && !reportWanted) {
            // Shorter than the report: nothing may be written into it.
            LogTo(logger, LogLevel::Error, L"Invalid argument (info).", function, __LINE__);
            return Refused(TAV_REFUSAL_INFO);
        }
        // Silence at once, counted once its message is out.
        const auto notStarted = [&](std::int32_t refusal, const wchar_t* message, int line) {
            nextByteAt();
            LogTo(logger, LogLevel::Error, message, function, line);
            RecordRefusal(refusal);
            state().counts.silence += bytes;
            std::memset(data, 0, bytes);
            report.silenceBytes = bytes;
            return finish(bytes, TAV_READ_SILENCE_NOT_STARTED);
        };
        if (!ring._readerInitialized) {
            return notStarted(TAV_REFUSAL_READER_NOT_STARTED,
                              L"TavRingBuffer not initialized by Reader.", __LINE__);
        }
        if (ring._buffer == nullptr) {
            return notStarted(TAV_REFUSAL_NOT_INITIALIZED, L"TavRingBuffer not initialized at all.",
                              __LINE__);
        }

        repair();
        if (Available(ring._size, ring._readPosition) >= bytes) {
            return copyOut();
        }
        report.streamOffset = ring._readPosition;
        if (!ring._writerInitialized) {
            // Silence at 32 bytes per millisecond, so that a Reader calling
            // in a loop keeps the stream's rate while the Writer is away.
            const std::int64_t now = Platform::SteadyNanoseconds();
            const std::int64_t due = SilenceDue(ring, now, bytes);
            if (timeoutMs >= 0 && due - now > timeLeft(now)) {
                // The pace outlasts the time left: it sleeps that and times
                // out, with one last look at the ring when it wakes.
                ++state().sleepersToReturn;
                section.Leave();
                try {
                    LogTo(logger, LogLevel::Info, L"TavRingBuffer not initialized by Writer.",
                          function, __LINE__);
                } catch (...) {
                    CriticalSection again(ring._lock);
                    --state().sleepersToReturn;
                    throw;
                }
                if (timeoutMs > 0) {
                    Platform::SleepNanoseconds(deadline - Platform::SteadyNanoseconds());
                }
                woken = SleptOut;
                continue;
            }
            PaceSilence(ring, due);
            silenceAfter(section, L"TavRingBuffer not initialized by Writer.", __LINE__);
            RecordRefusal(TAV_REFUSAL_NONE);  // silence for want of a Writer is no refusal
            Platform::SleepNanoseconds(due - Platform::SteadyNanoseconds());
            std::memset(data, 0, bytes);
            report.silenceBytes = bytes;
            return finish(bytes, TAV_READ_SILENCE_NO_WRITER);
        }

        // A zero time-out never waits; a positive one that has run out ends
        // here, on the look just taken.
        if (timeoutMs >= 0 && timeLeft(Platform::SteadyNanoseconds()) == 0) {
            section.Leave();
            LogTo(logger, LogLevel::Info, L"Wait timed out.", function, __LINE__);
            return finish(Refused(TAV_REFUSAL_NONE), TAV_READ_TIMED_OUT);
        }

        // The wait counts are a byte each (they live in the exported class's
        // padding). One Reader thread is the contract; a call that would be
        // the 256th to wait at once is refused rather than wrap them, which
        // would leave every waiting call without its wake-up.
        if (ring._pendingWaits == UINT8_MAX) {
            LogTo(logger, LogLevel::Error, L"Too many calls waiting in Read2.", function, __LINE__);
            return finish(Refused(TAV_REFUSAL_TOO_MANY_WAITERS), TAV_READ_REFUSED);
        }

        // Reset before the lock is released, not after: a write that lands
        // between the release and the wait sets the event again, and the
        // wait returns at once instead of missing it. Only when the event may
        // be set, and never while another Read2 is owed the wake-up that set
        // it: a stale set only makes this call wake and start over.
        if (ring._newDataSets > 0 && ring._owedWakeUps == 0) {
            Platform::ResetEvent(ring._newDataEvent);
            ring._newDataSets = 0;
        }
        // Counted from here until the lock is retaken: a write in between
        // knows that this call needs the data event.
        ++ring._pendingWaits;
        roundAtWait = ring._wakeRound;
        section.Leave();
        try {
            ring.LogInfo(L"Not enough data. Waiting for new data...", function, __LINE__);
        } catch (...) {
            // The host's logger threw: this call will not wait after all.
            CriticalSection again(ring._lock);
            endWait(NotWaited);
            throw;
        }

        // What is left of the time-out once the message is out, in whole
        // milliseconds rounded up, so that the wait does not end early.
        int waitMs = -1;
        if (timeoutMs >= 0) {
            const std::int64_t left = timeLeft(Platform::SteadyNanoseconds());
            waitMs = static_cast<int>((left + NanosecondsPerMillisecond - 1) /
                                      NanosecondsPerMillisecond);
        }
        woken = Platform::WaitForEither(ring._terminateEvent, ring._newDataEvent, waitMs);
        if (woken == 1) {
            try {
                LogTo(logger, LogLevel::Info, L"New data event received.", function, __LINE__);
            } catch (...) {
                CriticalSection again(ring._lock);
                endWait(woken);
                throw;
            }
        } else if (woken != 0 && woken != Platform::WaitTimedOut) {
            woken = Platform::WaitFailed;
        }
    }
}

}  // namespace Velmor::Capture::Internal
