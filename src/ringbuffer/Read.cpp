// Read: the Reader's non-blocking transfer, and the steps it shares with
// Read2 (overrun repair, copy-out, read trace line).
#include <TavRingBuffer.h>

#include "../platform/Platform.h"
#include "CriticalSection.h"
#include "TraceLine.h"

namespace Velmor::Capture::Internal {

// A Reader lapped by the Writer skips to the oldest byte still held, the one
// at _writePosition. The comparison is 64-bit: the lag can exceed any int.
void TavRingBuffer::RepairOverrun() {
    if (_size - _readPosition > static_cast<std::int64_t>(_capacity)) {
        _readPosition = _size - _capacity;
    }
}

// After RepairOverrun the lag lies between 0 and _capacity, so it fits an int.
int TavRingBuffer::Available() const { return static_cast<int>(_size - _readPosition); }

// Copies bytesToRead bytes from the read position, in two pieces when the end
// of the storage lies within them. Does not advance the read position.
bool TavRingBuffer::CopyOut(char* data, int bytesToRead) {
    const int offset = static_cast<int>(_readPosition % _capacity);
    if (bytesToRead > _capacity - offset) {
        const int first = _capacity - offset;
        const int rest = bytesToRead - first;
        return Platform::CopyBytes(data, first, _buffer + offset, first) == 0 &&
               Platform::CopyBytes(data + first, rest, _buffer, rest) == 0;
    }
    return Platform::CopyBytes(data, bytesToRead, _buffer + offset, bytesToRead) == 0;
}

void TavRingBuffer::LogReadTrace(ILogger* logger, const wchar_t* functionName, int line,
                                 int bytes, int bytesToRead) {
    if (logger != nullptr) {
        LogTo(logger, LogLevel::Info,
              ReadTraceLine(bytes, _capacity, bytesToRead, _size, _writePosition, _readPosition)
                  .c_str(),
              functionName, line);
    }
}

int TavRingBuffer::Read(char* data, int bytes, ILogger* logger) {
    static const wchar_t* const function = L"TavRead";
    CriticalSection section(_lock);

    if (data == nullptr) {
        LogTo(logger, LogLevel::Error, L"Invalid argument (data).", function, __LINE__);
        return 0;
    }
    if (bytes <= 0) {
        LogTo(logger, LogLevel::Error, L"Invalid argument (bytes).", function, __LINE__);
        return 0;
    }
    if (!_readerInitialized) {
        LogTo(logger, LogLevel::Error, L"TavRingBuffer not initialized by Reader.", function,
              __LINE__);
        return 0;
    }
    if (_buffer == nullptr) {
        LogTo(logger, LogLevel::Error, L"TavRingBuffer not initialized at all.", function,
              __LINE__);
        return 0;
    }

    RepairOverrun();
    const int available = Available();
    if (available < bytes) {
        if (_notifyEvent != nullptr) {
            // All or nothing: the Reader waits on its event for the next write.
            LogTo(logger, LogLevel::Info, L"Not enough data. Returning.", function, __LINE__);
            Platform::ResetEvent(_notifyEvent);
            return 0;
        }
        LogTo(logger, LogLevel::Info, L"Not enough data.", function, __LINE__);
    }

    const int bytesToRead = bytes < available ? bytes : available;
    if (!CopyOut(data, bytesToRead)) {
        LogTo(logger, LogLevel::Error, L"memcpy_s failed.", function, __LINE__);
        return 0;
    }
    _readPosition += bytesToRead;
    LogReadTrace(logger, function, __LINE__, bytes, bytesToRead);
    return bytesToRead;
}

}  // namespace Velmor::Capture::Internal
