// Read: the Reader's non-blocking transfer.
#include <TavRingBuffer.h>

#include "../platform/Platform.h"
#include "CriticalSection.h"
#include "ReadSteps.h"
#include "Refusal.h"
#include "RingState.h"
#include "TraceLine.h"

namespace Velmor::Capture::Internal {

int TavRingBuffer::Read(char* data, int bytes, ILogger* logger) {
    static const wchar_t* const function = L"TavRead";
    CriticalSection section(_lock);

    if (data == nullptr) {
        LogTo(logger, LogLevel::Error, L"Invalid argument (data).", function, __LINE__);
        return Refused(TAV_REFUSAL_DATA);
    }
    if (bytes <= 0) {
        LogTo(logger, LogLevel::Error, L"Invalid argument (bytes).", function, __LINE__);
        return Refused(TAV_REFUSAL_BYTES);
    }
    // A call from inside a message (a Reader start resets the counters, a
    // stop drops the notify event) takes effect at once: after each message
    // the checks and the count are taken again from the fields as they are
    // then. Each message is logged once per call.
    bool shortageLogged = false;
    for (;;) {
        if (!_readerInitialized) {
            LogTo(logger, LogLevel::Error, L"TavRingBuffer not initialized by Reader.", function,
                  __LINE__);
            return Refused(TAV_REFUSAL_READER_NOT_STARTED);
        }
        if (_buffer == nullptr) {
            LogTo(logger, LogLevel::Error, L"TavRingBuffer not initialized at all.", function,
                  __LINE__);
            return Refused(TAV_REFUSAL_NOT_INITIALIZED);
        }

        if (const std::int64_t skipped = RepairOverrun(_size, _capacity, _readPosition)) {
            RingState::CountSkip(*this, skipped);
        }
        const int available = Available(_size, _readPosition);
        if (available < bytes && _notifyEvent != nullptr) {
            // All or nothing: the Reader waits on its event for the next write.
            LogTo(logger, LogLevel::Info, L"Not enough data. Returning.", function, __LINE__);
            // Reset only while the count is still short: a write made from
            // inside the message set the event for data that is there now.
            if (_notifyEvent != nullptr && _size - _readPosition < bytes) {
                Platform::ResetEvent(_notifyEvent);
            }
            return Refused(TAV_REFUSAL_NONE);  // too little data is no refusal
        }
        if (available < bytes && !shortageLogged) {
            LogTo(logger, LogLevel::Info, L"Not enough data.", function, __LINE__);
            shortageLogged = true;
            continue;
        }

        const int bytesToRead = bytes < available ? bytes : available;
        if (!CopyOut(_buffer, _capacity, _readPosition, data, bytesToRead)) {
            LogTo(logger, LogLevel::Error, L"memcpy_s failed.", function, __LINE__);
            return Refused(TAV_REFUSAL_COPY_FAILED);
        }
        _readPosition += bytesToRead;
        if (logger != nullptr) {
            LogTo(logger, LogLevel::Info,
                  ReadTraceLine(bytes, _capacity, bytesToRead, _size, _writePosition, _readPosition)
                      .c_str(),
                  function, __LINE__);
        }
        if (bytesToRead == 0) {
            RecordRefusal(TAV_REFUSAL_NONE);  // nothing buffered is no refusal
        }
        return bytesToRead;
    }
}

}  // namespace Velmor::Capture::Internal
