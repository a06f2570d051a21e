/*
 * Works out what each ring buffer call must return, deliver and log. Every operation fills an
 * Outcome and updates the counters that later ones start from: Write moves _size and
 * _writePosition, the reads move _readPosition. _size is the total written since the counters were
 * last reset, not the fill level, so the unread bytes are _size - _readPosition. Starts, stops and
 * writes log to the stored logger, reads to the one passed in. The order of the argument and state
 * checks matters, since the first that fails decides the message.
 */
#include "RingModel.h"

#include <algorithm>
#include <cstring>

#include "../TraceFormat.h"

namespace BexoModel {

using Velmor::Capture::Internal::RingBufferCapacity;

namespace {
const wchar_t* const Init = L"TavInitialize";
const wchar_t* const Uninit = L"Uninitialize";
const wchar_t* const WriteFn = L"TavWrite";
const wchar_t* const ReadFn = L"TavRead";
const wchar_t* const Read2Fn = L"TavRead2";
}  // namespace

// The recipient is looked up at the moment of the call, so whether _storedLogger changes before or
// after a message decides who must hear it.
void RingModel::Stored(Outcome& out, LogLevel level, const wchar_t* function,
                       std::wstring message) const {
    To(out, _storedLogger, level, function, std::move(message));
}

void RingModel::To(Outcome& out, int logger, LogLevel level, const wchar_t* function,
                   std::wstring message) {
    if (logger != NoLogger) {
        out.lines.push_back({logger, level, function, std::move(message)});
    }
}

Outcome RingModel::Initialize(bool withNotify, bool isReader, int logger) {
    Outcome out;
    if (isReader) {
        // Set before the first message, so the new logger already hears that one. A Writer start
        // ignores its logger argument.
        _storedLogger = logger;
    }
    Stored(out, LogLevel::Info, Init,
           isReader ? L"Initializing TavRingBuffer by Reader..."
                    : L"Initializing TavRingBuffer by Writer...");
    // Storage outlives both stops, so a restart can find it with neither role started and then
    // logs neither line.
    if (_storage) {
        if (_reader) {
            Stored(out, LogLevel::Info, Init, L"TavRingBuffer already initialized by Reader.");
        }
        if (_writer) {
            Stored(out, LogLevel::Info, Init, L"TavRingBuffer already initialized by Writer.");
        }
    } else {
        _storage.reset(new char[RingBufferCapacity]);
        _capacity = RingBufferCapacity;
        _size = _readPosition = _writePosition = 0;
    }
    // A Reader start discards unread bytes even while the Writer is running; a Writer start on
    // existing storage keeps the counters. The event's signalled state is left as it was.
    if (isReader) {
        _size = _readPosition = _writePosition = 0;
        _notify = withNotify;
        _reader = true;
        Stored(out, LogLevel::Info, Init, L"TavRingBuffer initialized by Reader.");
    } else {
        _writer = true;
        Stored(out, LogLevel::Info, Init, L"TavRingBuffer initialized by Writer.");
    }
    return out;
}

Outcome RingModel::Uninitialize(bool isReader) {
    Outcome out;
    if (isReader) {
        Stored(out, LogLevel::Info, Uninit, L"Uninitializing TavRingBuffer by Reader...");
        _reader = false;
    } else {
        Stored(out, LogLevel::Info, Uninit, L"Uninitializing TavRingBuffer by Writer...");
        _writer = false;
    }
    // Either role's stop drops the event: after a Writer stop, writes no longer signal it and a
    // short Read delivers what there is.
    _notify = false;
    if (isReader) {
        Stored(out, LogLevel::Info, Uninit, L"TavRingBuffer uninitialized by Reader.");
        // Cleared only after the last message, which the departing logger must still hear.
        _storedLogger = NoLogger;
    } else {
        Stored(out, LogLevel::Info, Uninit, L"TavRingBuffer uninitialized by Writer.");
    }
    return out;
}

Outcome RingModel::Write(const char* data, int bytes) {
    Outcome out;
    if (data == nullptr) {
        Stored(out, LogLevel::Error, WriteFn, L"Invalid argument (data).");
        return out;
    }
    if (bytes == 0) {
        Stored(out, LogLevel::Info, WriteFn, L"Nothing to write.");
        return out;
    }
    if (bytes < 0) {
        Stored(out, LogLevel::Error, WriteFn, L"Invalid argument (bytes).");
        return out;
    }
    if (!_writer) {
        Stored(out, LogLevel::Error, WriteFn, L"TavRingBuffer not initialized by Writer.");
        return out;
    }
    if (!_storage) {
        Stored(out, LogLevel::Error, WriteFn, L"TavRingBuffer not initialized at all.");
        return out;
    }
    // Of an oversized write the first _capacity bytes are stored and the rest is dropped; the
    // result tells the caller how many were taken.
    const int count = std::min(bytes, _capacity);
    // This compares with the distance to the end of the storage, not with the unread bytes, so the
    // line is due even when everything has been read.
    if (count > _capacity - _writePosition) {
        Stored(out, LogLevel::Info, WriteFn, L"TavRingBuffer is full. Data will be overwritten.");
    }
    // Takes at most two pieces. With a capacity of 1000, position 900 and count 300, it copies 100
    // bytes, wraps to 0, copies 200 and ends at 200.
    for (int done = 0; done < count;) {
        const int piece = std::min(count - done, _capacity - _writePosition);
        std::memcpy(_storage.get() + _writePosition, data + done, piece);
        done += piece;
        _writePosition = (_writePosition + piece) % _capacity;
    }
    _size += count;
    Stored(out, LogLevel::Info, WriteFn,
           BexoTests::WriteLine(bytes, count, _size, _writePosition, _readPosition, _capacity));
    if (_notify) {
        _notifySignalled = true;
    }
    out.result = count;
    return out;
}

// Skips the bytes that were overwritten before being read. With a capacity of 1000, _size 2500 and
// _readPosition 1200, the position moves to 1500. Only reads call it, so a Write's trace line can
// still show the old position.
void RingModel::RepairOverrun() {
    if (_size - _readPosition > _capacity) {
        _readPosition = _size - _capacity;
    }
}

// Caps the difference instead of moving the position, so it gives the same number before and after
// RepairOverrun.
int RingModel::Available() const {
    return static_cast<int>(std::min<std::int64_t>(_size - _readPosition, _capacity));
}

// Needs count to be no more than Available(), after the repair. The remainder of _readPosition is
// a valid storage offset because _size and _writePosition are reset together and advance by the
// same counts.
std::vector<char> RingModel::CopyOut(int count) const {
    std::vector<char> bytes(count);
    int offset = static_cast<int>(_readPosition % _capacity);
    for (int done = 0; done < count;) {
        const int piece = std::min(count - done, _capacity - offset);
        std::memcpy(bytes.data() + done, _storage.get() + offset, piece);
        done += piece;
        offset = 0;
    }
    return bytes;
}

Outcome RingModel::Read(bool dataNull, int bytes, int logger) {
    Outcome out;
    if (dataNull) {
        To(out, logger, LogLevel::Error, ReadFn, L"Invalid argument (data).");
        return out;
    }
    if (bytes <= 0) {
        To(out, logger, LogLevel::Error, ReadFn, L"Invalid argument (bytes).");
        return out;
    }
    if (!_reader) {
        To(out, logger, LogLevel::Error, ReadFn, L"TavRingBuffer not initialized by Reader.");
        return out;
    }
    if (!_storage) {
        To(out, logger, LogLevel::Error, ReadFn, L"TavRingBuffer not initialized at all.");
        return out;
    }
    RepairOverrun();
    const int available = Available();
    // On a shortage the stored event decides. With 100 bytes available and 300 asked for, a Read
    // with an event returns 0, consumes nothing and resets the event; without one it delivers the
    // 100.
    if (available < bytes) {
        if (_notify) {
            To(out, logger, LogLevel::Info, ReadFn, L"Not enough data. Returning.");
            _notifySignalled = false;
            return out;
        }
        To(out, logger, LogLevel::Info, ReadFn, L"Not enough data.");
    }
    const int count = std::min(bytes, available);
    out.data = CopyOut(count);
    _readPosition += count;
    To(out, logger, LogLevel::Info, ReadFn,
       BexoTests::ReadLine(bytes, count, _size, _writePosition, _readPosition, _capacity));
    out.result = count;
    return out;
}

// Follows the order of Read2's own checks: true means that all of them pass and the Writer is
// started, but too few bytes are there.
bool RingModel::Read2WouldBlock(bool dataNull, int bytes) const {
    return !dataNull && bytes > 0 && bytes <= RingBufferCapacity && _reader && _storage &&
           _writer && Available() < bytes;
}

Outcome RingModel::Read2(bool dataNull, int bytes, int logger) {
    Outcome out;
    if (dataNull) {
        To(out, logger, LogLevel::Error, Read2Fn, L"Invalid argument (data).");
        return out;
    }
    // Unlike Read, a count above the capacity is refused, as that many bytes can never be
    // available at once.
    if (bytes <= 0 || bytes > RingBufferCapacity) {
        To(out, logger, LogLevel::Error, Read2Fn, L"Invalid argument (bytes).");
        return out;
    }
    // Delivers the full count as zeros and leaves the counters alone. Bad arguments return before
    // this, with result 0.
    const auto silence = [&] {
        out.data.assign(bytes, 0);
        out.result = bytes;
    };
    if (!_reader) {
        To(out, logger, LogLevel::Error, Read2Fn, L"TavRingBuffer not initialized by Reader.");
        silence();
        return out;
    }
    if (!_storage) {
        To(out, logger, LogLevel::Error, Read2Fn, L"TavRingBuffer not initialized at all.");
        silence();
        return out;
    }
    RepairOverrun();
    // Bytes that fall short of the request stay unread: with 100 available and 300 asked for, the
    // call gives 300 zeros and the 100 remain. The event is not reset here, as it is in Read.
    if (Available() < bytes) {
        // Only the no-Writer path returns; the caller never asks otherwise.
        To(out, logger, LogLevel::Info, Read2Fn, L"TavRingBuffer not initialized by Writer.");
        silence();
        return out;
    }
    out.data = CopyOut(bytes);
    _readPosition += bytes;
    To(out, logger, LogLevel::Info, Read2Fn,
       BexoTests::ReadLine(bytes, bytes, _size, _writePosition, _readPosition, _capacity));
    out.result = bytes;
    return out;
}

}  // namespace BexoModel
