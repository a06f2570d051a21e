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
#include <TavRingBuffer.h>

#include <cstdint>
#include <cstring>

#include "../platform/Platform.h"
#include "CriticalSection.h"
#include "ReadSteps.h"
#include "TraceLine.h"
#include "WakeCount.h"

namespace Velmor::Capture::Internal {

namespace {
// How the call's last wait ended, besides the results of WaitForEither.
constexpr int NotWaited = -100;
}  // namespace

int TavRingBuffer::Read2(char* data, int bytes, ILogger* logger) {
    static const wchar_t* const function = L"TavRead2";

    // The copy-out of a pass that found the count buffered, under the lock.
    const auto copyOut = [&]() -> int {
        const int bytesToRead = bytes;
        if (!CopyOut(_buffer, _capacity, _readPosition, data, bytesToRead)) {
            LogTo(logger, LogLevel::Error, L"memcpy_s failed.", function, __LINE__);
            return 0;
        }
        _readPosition += bytesToRead;
        if (logger != nullptr) {
            LogTo(logger, LogLevel::Info,
                  ReadTraceLine(bytes, _capacity, bytesToRead, _size, _writePosition, _readPosition)
                      .c_str(),
                  function, __LINE__);
        }
        return bytesToRead;
    };

    int woken = NotWaited;
    std::uint16_t roundAtWait = 0;  // _wakeRound when the last wait began

    // Under the lock, once the wait is over (or will not happen): no write
    // needs to set the data event for this call any more.
    const auto endWait = [&](int how) {
        --_pendingWaits;
        if (roundAtWait != _wakeRound && _owedWakeUps > 0) {
            --_owedWakeUps;  // it takes the look a write owed it now
        }
        // Only calls still counted can be owed a look. Should _wakeRound have
        // wrapped to the same value during a wait, the count errs high, which
        // costs a wake-up for nothing at worst, and this bounds it.
        if (_owedWakeUps > _pendingWaits) {
            _owedWakeUps = _pendingWaits;
        }
        if (how == 1) {
            if (_newDataSets > 0) {
                --_newDataSets;  // its wait consumed one set
            }
            // One set releases one wait only: a Read2 on another thread
            // that a write also owes a look gets the wake-up passed on.
            if (_owedWakeUps > 0) {
                Platform::SetEvent(_newDataEvent);
                CountSet(_newDataSets);
            }
        }
    };

    // Each wake-up on new data starts the whole operation over, checks
    // included; a loop, so that many wake-ups do not deepen the stack.
    for (;;) {
        CriticalSection section(_lock);

        if (woken != NotWaited) {
            endWait(woken);
            if (woken == 0) {
                // A stop. The Writer may have written the count and stopped
                // while this call was on its way into the wait; that data is
                // delivered, not replaced by silence that would shift the
                // stream. Delivered as a normal pass does, with the read
                // trace line alone: "Terminate event received." goes with
                // silence only.
                if (_readerInitialized && _buffer != nullptr) {
                    RepairOverrun(_size, _capacity, _readPosition);
                    if (Available(_size, _readPosition) >= bytes) {
                        return copyOut();
                    }
                }
                section.Leave();
                LogTo(logger, LogLevel::Info, L"Terminate event received.", function, __LINE__);
                std::memset(data, 0, bytes);
                return bytes;
            }
            if (woken != 1) {
                section.Leave();
                LogTo(logger, LogLevel::Info, L"WaitForSingleObjects failed.", function, __LINE__);
                return 0;
            }
            woken = NotWaited;
        }

        if (data == nullptr) {
            LogTo(logger, LogLevel::Error, L"Invalid argument (data).", function, __LINE__);
            return 0;
        }
        // More than the capacity could never be buffered: waiting for it
        // would only end with a stop, so it is refused outright.
        if (bytes <= 0 || bytes > RingBufferCapacity) {
            LogTo(logger, LogLevel::Error, L"Invalid argument (bytes).", function, __LINE__);
            return 0;
        }
        if (!_readerInitialized) {
            LogTo(logger, LogLevel::Error, L"TavRingBuffer not initialized by Reader.", function,
                  __LINE__);
            std::memset(data, 0, bytes);
            return bytes;
        }
        if (_buffer == nullptr) {
            LogTo(logger, LogLevel::Error, L"TavRingBuffer not initialized at all.", function,
                  __LINE__);
            std::memset(data, 0, bytes);
            return bytes;
        }

        RepairOverrun(_size, _capacity, _readPosition);
        if (Available(_size, _readPosition) >= bytes) {
            return copyOut();
        }
        if (!_writerInitialized) {
            // Silence paced at 32 bytes per millisecond, so that a Reader
            // calling in a loop keeps the stream's rate while the Writer is
            // away.
            section.Leave();
            LogTo(logger, LogLevel::Info, L"TavRingBuffer not initialized by Writer.", function,
                  __LINE__);
            Platform::SleepMilliseconds(bytes / 32);
            std::memset(data, 0, bytes);
            return bytes;
        }

        // The wait counts are a byte each (they live in the exported class's
        // padding). One Reader thread is the contract; a call that would be
        // the 256th to wait at once is refused rather than wrap them, which
        // would leave every waiting call without its wake-up.
        if (_pendingWaits == UINT8_MAX) {
            LogTo(logger, LogLevel::Error, L"Too many calls waiting in Read2.", function, __LINE__);
            return 0;
        }

        // Reset before the lock is released, not after: a write that lands
        // between the release and the wait sets the event again, and the
        // wait returns at once instead of missing it. Only when the event may
        // be set, and never while another Read2 is owed the wake-up that set
        // it: a stale set only makes this call wake and start over.
        if (_newDataSets > 0 && _owedWakeUps == 0) {
            Platform::ResetEvent(_newDataEvent);
            _newDataSets = 0;
        }
        // Counted from here until the lock is retaken: a write in between
        // knows that this call needs the data event.
        ++_pendingWaits;
        roundAtWait = _wakeRound;
        section.Leave();
        try {
            LogInfo(L"Not enough data. Waiting for new data...", function, __LINE__);
        } catch (...) {
            // The host's logger threw: this call will not wait after all.
            CriticalSection again(_lock);
            endWait(NotWaited);
            throw;
        }

        woken = Platform::WaitForEither(_terminateEvent, _newDataEvent);
        if (woken == 1) {
            try {
                LogTo(logger, LogLevel::Info, L"New data event received.", function, __LINE__);
            } catch (...) {
                CriticalSection again(_lock);
                endWait(woken);
                throw;
            }
        } else if (woken != 0) {
            woken = Platform::WaitFailed;
        }
    }
}

}  // namespace Velmor::Capture::Internal
