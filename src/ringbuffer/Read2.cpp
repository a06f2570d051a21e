// Read2: the Reader's blocking transfer. It delivers exactly the requested
// count: data when enough is buffered, otherwise it waits for a write while a
// Writer is started, and returns silence on a stop or when no Writer is there.
#include <TavRingBuffer.h>

#include <cstring>

#include "../platform/Platform.h"
#include "CriticalSection.h"
#include "ReadSteps.h"
#include "TraceLine.h"

namespace Velmor::Capture::Internal {

int TavRingBuffer::Read2(char* data, int bytes, ILogger* logger) {
    static const wchar_t* const function = L"TavRead2";

    // Each wake-up on new data starts the whole operation over, checks
    // included; a loop, so that many wake-ups do not deepen the stack.
    for (;;) {
        CriticalSection section(_lock);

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
        if (Available(_size, _readPosition) < bytes) {
            if (!_writerInitialized) {
                // Silence paced at 32 bytes per millisecond, so that a Reader
                // calling in a loop keeps the stream's rate while the Writer
                // is away.
                section.Leave();
                LogTo(logger, LogLevel::Info, L"TavRingBuffer not initialized by Writer.", function,
                      __LINE__);
                Platform::SleepMilliseconds(bytes / 32);
                std::memset(data, 0, bytes);
                return bytes;
            }
            // Reset before the lock is released, not after: a write that
            // lands between the release and the wait sets the event again,
            // and the wait returns at once instead of missing it.
            Platform::ResetEvent(_newDataEvent);
            section.Leave();
            LogInfo(L"Not enough data. Waiting for new data...", function, __LINE__);

            const int woken = Platform::WaitForEither(_terminateEvent, _newDataEvent);
            if (woken == 0) {
                LogTo(logger, LogLevel::Info, L"Terminate event received.", function, __LINE__);
                std::memset(data, 0, bytes);
                return bytes;
            }
            if (woken == 1) {
                LogTo(logger, LogLevel::Info, L"New data event received.", function, __LINE__);
                continue;
            }
            LogTo(logger, LogLevel::Info, L"WaitForSingleObjects failed.", function, __LINE__);
            return 0;
        }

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
    }
}

}  // namespace Velmor::Capture::Internal
