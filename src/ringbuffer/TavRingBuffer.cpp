// The object behind the library: construction, logging and the role
// lifecycle. The transfers are in Write.cpp, Read.cpp and Read2.cpp.
#include <TavRingBuffer.h>

#include <cstdlib>
#include <memory>

#include "../platform/Platform.h"
#include "CriticalSection.h"
#include "LogTo.h"
#include "OnScopeExit.h"
#include "Refusal.h"
#include "RingState.h"

namespace Velmor::Capture::Internal {

const wchar_t* const TavRingBuffer::_className = ClassLabel;
const wchar_t* const TavRingBuffer::_moduleName = ModuleLabel;

TavRingBuffer::TavRingBuffer()
    : _lock(nullptr),
      _terminateEvent(nullptr),
      _newDataEvent(nullptr),
      _notifyEvent(nullptr),
      _buffer(nullptr),
      _capacity(0),
      _size(0),
      _readPosition(0),
      _writePosition(0),
      _logger(nullptr),
      _readerInitialized(false),
      _writerInitialized(false),
      _pendingWaits(0),
      _owedWakeUps(0),
      _wakeRound(0),
      _newDataSets(0) {
    // A failed creation leaves a null handle: setting and resetting it do
    // nothing and a Read2 wait on it reports a failed wait.
    _terminateEvent = Platform::NewEvent(true);
    _newDataEvent = Platform::NewEvent(false);
    auto state = std::make_unique<RingState>();
    _lock = Platform::CreateRecursiveLock(state.get());
    state.release();  // owned through the lock from here on
}

TavRingBuffer::~TavRingBuffer() {
    // A call still in progress would use what this frees: then the storage,
    // the events, the lock and the ring's state are left to the operating
    // system. It happens when a process exits right after the call that woke
    // a Read2, or while its other threads still call.
    if (RingState::InUse(*this)) {
        return;
    }
    if (_terminateEvent != nullptr) {
        Platform::CloseEvent(_terminateEvent);
        _terminateEvent = nullptr;
    }
    if (_newDataEvent != nullptr) {
        Platform::CloseEvent(_newDataEvent);
        _newDataEvent = nullptr;
    }
    if (_buffer != nullptr) {
        std::free(_buffer);
        _buffer = nullptr;
    }
    delete &RingState::Of(*this);
    Platform::DestroyRecursiveLock(_lock);
}

// Both log methods take the lock again: every caller but one Read2 message
// already holds it, which is why the lock is recursive.
void TavRingBuffer::LogInfo(const wchar_t* message, const wchar_t* functionName, int line) {
    CriticalSection section(_lock);
    if (_logger != nullptr) {
        _logger->Log(LogLevel::Info, _moduleName, message, _className, functionName, line);
    }
}

void TavRingBuffer::LogError(const wchar_t* message, const wchar_t* functionName, int line) {
    CriticalSection section(_lock);
    if (_logger != nullptr) {
        _logger->Log(LogLevel::Error, _moduleName, message, _className, functionName, line);
    }
}

bool TavRingBuffer::Initialize(void* notifyEvent, bool isReader, ILogger* logger) {
    static const wchar_t* const function = L"TavInitialize";
    CriticalSection section(_lock);

    // The messages before the start takes effect. A Reader's go to the logger
    // it brings, which is stored only once the start takes effect: a start
    // that a throwing logger ends here leaves the stored logger as it was,
    // and a call made from inside one of these messages (a Reader stop, say)
    // is not undone by a store made before it. The Writer's logger is never
    // used: its messages go to the Reader's.
    const auto before = [&](LogLevel level, const wchar_t* message, int line) {
        if (isReader) {
            LogTo(logger, level, message, function, line);
        } else if (level == LogLevel::Error) {
            LogError(message, function, line);
        } else {
            LogInfo(message, function, line);
        }
    };
    before(LogLevel::Info,
           isReader ? L"Initializing TavRingBuffer by Reader..."
                    : L"Initializing TavRingBuffer by Writer...",
           __LINE__);

    // From here on each decision reads the fields as they are after the
    // messages before it: a call from inside a message takes effect at once.
    if (_buffer != nullptr) {
        if (_readerInitialized) {
            before(LogLevel::Info, L"TavRingBuffer already initialized by Reader.", __LINE__);
        }
        if (_writerInitialized) {
            before(LogLevel::Info, L"TavRingBuffer already initialized by Writer.", __LINE__);
        }
    }
    if (_buffer == nullptr) {
        char* storage = static_cast<char*>(std::malloc(RingBufferCapacity));
        if (storage == nullptr) {
            // A Reader's logger hears it and is never stored.
            before(LogLevel::Error, L"Out of memory.", __LINE__);
            RecordRefusal(TAV_REFUSAL_OUT_OF_MEMORY);
            return false;
        }
        RingState::CountReset(*this);
        _buffer = storage;
        _capacity = RingBufferCapacity;
        _size = 0;
        _writePosition = 0;
        _readPosition = 0;
    }

    if (isReader) {
        // A Reader start discards whatever was buffered.
        RingState::CountReset(*this);
        _logger = logger;
        _size = 0;
        _writePosition = 0;
        _readPosition = 0;
        _notifyEvent = notifyEvent;
    }

    // The terminate event is cleared only by a start that leaves both roles
    // started. A Read2 that released the lock to wait before a stop of one
    // role must still find the stop at its wait, and a start of the other
    // role does not undo that stop: clearing the event there would leave the
    // Read2 waiting with a role stopped. Once both roles are started a Read2
    // is right to wait, as a new call would.
    const bool otherRoleStarted = isReader ? _writerInitialized : _readerInitialized;
    if (otherRoleStarted) {
        Platform::ResetEvent(_terminateEvent);
    }
    Platform::ResetEvent(_newDataEvent);
    _newDataSets = 0;
    // A Read2 that a write owes a wake-up may have released the lock without
    // having begun its wait yet: the reset has just taken that wake-up away,
    // so it is given back. At worst a Read2 wakes for nothing and starts over.
    if (_owedWakeUps > 0) {
        Platform::SetEvent(_newDataEvent);
        _newDataSets = 1;
    }

    if (isReader) {
        _readerInitialized = true;
        LogInfo(L"TavRingBuffer initialized by Reader.", function, __LINE__);
    } else {
        _writerInitialized = true;
        LogInfo(L"TavRingBuffer initialized by Writer.", function, __LINE__);
    }
    return true;
}

void TavRingBuffer::Uninitialize(bool isReader) {
    static const wchar_t* const function = L"Uninitialize";
    CriticalSection section(_lock);

    LogInfo(isReader ? L"Uninitializing TavRingBuffer by Reader..."
                     : L"Uninitializing TavRingBuffer by Writer...",
            function, __LINE__);
    // The stop takes effect now, after the message and whatever was called
    // from inside it.
    if (isReader) {
        _readerInitialized = false;
    } else {
        _writerInitialized = false;
    }

    // Stays signalled until a start leaves both roles started again, so a
    // Read2 that is about to wait returns at once.
    Platform::SetEvent(_terminateEvent);
    _notifyEvent = nullptr;

    if (!isReader) {
        LogInfo(L"TavRingBuffer uninitialized by Writer.", function, __LINE__);
        return;
    }
    // The Reader is stopped: its logger is dropped on every way out of the
    // last message, one that throws included, unless a Reader start made
    // from inside that message has started the Reader again with its own.
    const OnScopeExit drop([this] {
        if (!_readerInitialized) {
            _logger = nullptr;
        }
    });
    LogInfo(L"TavRingBuffer uninitialized by Reader.", function, __LINE__);
}

}  // namespace Velmor::Capture::Internal
