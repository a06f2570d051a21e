// Write: the Writer's only transfer. It never waits and never refuses for lack
// of room: the oldest bytes are overwritten and the reads repair their
// position.
#include <TavRingBuffer.h>

#include "../platform/Platform.h"
#include "CriticalSection.h"
#include "OnScopeExit.h"
#include "Refusal.h"
#include "RingState.h"
#include "TraceLine.h"
#include "WakeCount.h"

namespace Velmor::Capture::Internal {

int TavRingBuffer::Write(const char* data, int bytes) {
    static const wchar_t* const function = L"TavWrite";
    CriticalSection section(_lock);

    if (data == nullptr) {
        LogError(L"Invalid argument (data).", function, __LINE__);
        return Refused(TAV_REFUSAL_DATA);
    }
    if (bytes == 0) {
        LogInfo(L"Nothing to write.", function, __LINE__);
        return Refused(TAV_REFUSAL_NONE);  // nothing to move is no refusal
    }
    if (bytes < 0) {
        LogError(L"Invalid argument (bytes).", function, __LINE__);
        return Refused(TAV_REFUSAL_BYTES);
    }
    // The checks of the ring's state, made again after "is full": a call from
    // inside that message (a Writer stop, a Reader start, another Write) takes
    // effect at once, and this one goes on from the fields as they are then.
    const auto refused = [&]() {
        if (!_writerInitialized) {
            LogError(L"TavRingBuffer not initialized by Writer.", function, __LINE__);
            RecordRefusal(TAV_REFUSAL_WRITER_NOT_STARTED);
            return true;
        }
        if (_buffer == nullptr) {
            LogError(L"TavRingBuffer not initialized at all.", function, __LINE__);
            RecordRefusal(TAV_REFUSAL_NOT_INITIALIZED);
            return true;
        }
        return false;
    };
    if (refused()) {
        return 0;
    }

    // Beyond the capacity only the first _capacity bytes are stored.
    const int bytesToWrite = bytes < _capacity ? bytes : _capacity;
    if (bytesToWrite > _capacity - _writePosition) {
        // Logged on every write that crosses the end, unread bytes or not.
        LogInfo(L"TavRingBuffer is full. Data will be overwritten.", function, __LINE__);
        if (refused()) {
            return 0;
        }
    }
    // The pieces from the write position as it is now.
    int newWritePosition;
    bool copied;
    if (bytesToWrite > _capacity - _writePosition) {
        const int first = _capacity - _writePosition;
        const int rest = bytesToWrite - first;
        copied = Platform::CopyBytes(_buffer + _writePosition, first, data, first) == 0 &&
                 Platform::CopyBytes(_buffer, rest, data + first, rest) == 0;
        newWritePosition = rest;
    } else {
        copied =
            Platform::CopyBytes(_buffer + _writePosition, bytesToWrite, data, bytesToWrite) == 0;
        newWritePosition = _writePosition + bytesToWrite;
        if (newWritePosition == _capacity) {
            newWritePosition = 0;
        }
    }

    if (!copied) {
        LogError(L"memcpy_s failed.", function, __LINE__);
        return Refused(TAV_REFUSAL_COPY_FAILED);
    }
    _writePosition = newWritePosition;
    _size += bytesToWrite;
    if (bytesToWrite < bytes) {
        RingState::Of(*this).counts.truncated += bytes - bytesToWrite;
    }

    // The bytes are stored and counted: from here the Reader hears of them on
    // every way out, a trace line whose Log throws included, or a waiting
    // Read2 would wait with its count buffered until the next write.
    const OnScopeExit signal([&] {
        // The Reader's own event is the host's: it is set on every write,
        // after the trace line's Log and still under the lock, so a woken
        // Reader waits for the lock before it reads.
        if (_notifyEvent != nullptr) {
            Platform::SetEvent(_notifyEvent);
        }
        // Only Read2 waits on the data event, and every Read2 that may wait
        // on it is counted under this lock from before it releases the lock
        // until it has retaken it. With none counted nobody needs the set and
        // it is skipped: on Windows each set is a kernel call (under Wine a
        // round trip to the server). Each counted Read2 is now owed a look at
        // the data; Read2 passes the wake-up on until every one had it.
        const bool wakeRead2 = _pendingWaits > 0;
        if (wakeRead2) {
            ++_wakeRound;
            _owedWakeUps = _pendingWaits;
            CountSet(_newDataSets);
        }
        // The data event is set after the lock is released: a Read2 woken
        // while this thread still held the lock inside the kernel call would
        // only block on the lock. Decided under the lock, so no wake-up is
        // lost; a set that arrives late at worst wakes a Read2 that then
        // starts over. Counted until the set is done, so that the ring is not
        // torn down under it (RingState::InUse).
        RingState* const counted = wakeRead2 ? &RingState::Of(*this) : nullptr;
        if (counted != nullptr) {
            counted->setsInFlight.fetch_add(1, std::memory_order_relaxed);
        }
        section.Leave();
        if (counted != nullptr) {
            Platform::SetEvent(_newDataEvent);
            counted->setsInFlight.fetch_sub(1, std::memory_order_release);
        }
    });
    if (_logger != nullptr) {
        LogInfo(WriteTraceLine(bytes, _capacity, bytesToWrite, _size, _writePosition, _readPosition)
                    .c_str(),
                function, __LINE__);
    }
    return bytesToWrite;
}

}  // namespace Velmor::Capture::Internal
