// BexoTavRingBuffer: one process-wide ring buffer of audio bytes between one
// Writer thread and one Reader thread.
//
// A host includes this header and links the library; nothing else is needed.
// Every operation runs on the caller's thread: the library creates no threads.
// See README.md for the thread contract and what may be overwritten or
// replaced by silence.
#ifndef BEXO_TAV_RING_BUFFER_H
#define BEXO_TAV_RING_BUFFER_H

#include <cstdint>

#if defined(_WIN32)
#if defined(BEXO_TAV_RING_BUFFER_BUILD)
#define BEXO_TAV_API __declspec(dllexport)
#else
#define BEXO_TAV_API __declspec(dllimport)
#endif
#else
#define BEXO_TAV_API __attribute__((visibility("default")))
#endif

namespace Velmor::Capture::Internal {

// Size of the storage: 180 s of audio at 32 bytes per millisecond.
constexpr int RingBufferCapacity = 5760000;

// Severity passed to ILogger::Log. No other value is ever passed.
enum class LogLevel : std::int32_t { Error = 0, Info = 2 };

// Implemented by the host. The library calls only Log, the first entry of the
// virtual table, and ignores its result. The strings live only until Log
// returns: a logger that keeps a message must copy it. Log may be called with
// the library's lock held, and from both the Reader's and the Writer's
// threads, so an implementation shared by both must lock itself.
class ILogger {
public:
    virtual int Log(LogLevel level, const wchar_t* moduleName, const wchar_t* message,
                    const wchar_t* className, const wchar_t* functionName, int line) = 0;

protected:
    // The library never deletes a logger; the host owns it.
    ~ILogger() = default;
};

// What TavRingBuffer::Instance hands out; the plain exports forward to it.
class IRingBuffer {
public:
    virtual ~IRingBuffer() = default;
    // Starts the Reader (isReader true) or the Writer. The Reader's start
    // discards whatever was buffered and stores notifyEvent and logger.
    // False only when the storage cannot be allocated.
    virtual bool Initialize(void* notifyEvent, bool isReader, ILogger* logger) = 0;
    // Stops a role and ends any blocking Read2 with silence.
    virtual void Uninitialize(bool isReader) = 0;
    // Stores up to the capacity of bytes, overwriting the oldest; never blocks.
    virtual int Write(const char* data, int bytes) = 0;
    // Copies out up to bytes of the oldest unread bytes; never blocks.
    virtual int Read(char* data, int bytes, ILogger* logger) = 0;
    // Delivers exactly bytes: data, or silence on a stop or with no Writer.
    virtual int Read2(char* data, int bytes, ILogger* logger) = 0;
};

namespace Platform {
class RecursiveLock;
}

class BEXO_TAV_API TavRingBuffer : public IRingBuffer {
public:
    // The one object of the process, built on first use, destroyed at unload.
    static IRingBuffer& Instance();

    TavRingBuffer();
    ~TavRingBuffer() override;

    // A copy would share the lock, the events and the storage with its source.
    TavRingBuffer(const TavRingBuffer&) = delete;
    TavRingBuffer& operator=(const TavRingBuffer&) = delete;

    bool Initialize(void* notifyEvent, bool isReader, ILogger* logger) override;
    void Uninitialize(bool isReader) override;
    int Write(const char* data, int bytes) override;
    int Read(char* data, int bytes, ILogger* logger) override;
    int Read2(char* data, int bytes, ILogger* logger) override;

private:
    // Messages to the logger the Reader stored at its start.
    void LogError(const wchar_t* message, const wchar_t* functionName, int line);
    void LogInfo(const wchar_t* message, const wchar_t* functionName, int line);
    // Messages to the logger passed with a Read or Read2 call.
    static void LogTo(ILogger* logger, LogLevel level, const wchar_t* message,
                      const wchar_t* functionName, int line);

    static const wchar_t* const _className;
    static const wchar_t* const _moduleName;

    Platform::RecursiveLock* _lock;
    void* _terminateEvent;  // manual-reset: set by every stop, ends a Read2 wait
    void* _newDataEvent;    // auto-reset: set by every write, wakes Read2
    void* _notifyEvent;     // the Reader's own event, or null; never owned
    char* _buffer;
    int _capacity;
    // Totals since the last reset. 64-bit so that they never wrap: at 32 bytes
    // per millisecond a 32-bit total would overflow after about 18 hours.
    std::int64_t _size;
    std::int64_t _readPosition;
    int _writePosition;
    ILogger* _logger;
    bool _readerInitialized;
    bool _writerInitialized;
    // Read2's wake-ups, all under _lock, so that Write sets _newDataEvent
    // only when a Read2 needs it and Read2 resets it only when it may be set.
    int _pendingWaits;         // Read2 calls between releasing the lock to wait and retaking it
    int _owedWakeUps;          // of those, the ones that began waiting before the latest set
    int _newDataSets;          // sets of _newDataEvent not yet known consumed; 0: it is clear
    std::uint64_t _wakeRound;  // counts the writes that set _newDataEvent
};

}  // namespace Velmor::Capture::Internal

// The plain exports: undecorated names, the C calling convention (__cdecl on
// 32-bit Windows). Each forwards to TavRingBuffer::Instance().
extern "C" {
BEXO_TAV_API bool Initialize(bool isReader, Velmor::Capture::Internal::ILogger* logger);
BEXO_TAV_API bool Initialize2(void* notifyEvent, bool isReader,
                              Velmor::Capture::Internal::ILogger* logger);
BEXO_TAV_API void Uninitialize(bool isReader);
BEXO_TAV_API int Write(const char* data, int bytes);
BEXO_TAV_API int Read(char* data, int bytes, Velmor::Capture::Internal::ILogger* logger);
BEXO_TAV_API int Read2(char* data, int bytes, Velmor::Capture::Internal::ILogger* logger);

#if !defined(_WIN32)
// Events for the event-driven Reader on Linux, where there are no kernel event
// handles to pass to Initialize2. On Windows, use CreateEventA and friends.
//
// TavEventCreate returns a new event, or null when out of memory. An
// auto-reset event (manualReset false) is cleared by the wait it satisfies.
BEXO_TAV_API void* TavEventCreate(bool manualReset);
// Signals the event, e.g. to wake the Reader's thread for shutdown.
BEXO_TAV_API void TavEventSet(void* event);
// Waits until the event is signalled or timeoutMs has passed (a negative
// timeout waits forever). Returns 1 when signalled, 0 on time-out, -1 for a
// null event.
BEXO_TAV_API int TavEventWait(void* event, int timeoutMs);
// Destroys the event. It must no longer be in use by the library (call
// Uninitialize first) nor waited on.
BEXO_TAV_API void TavEventDestroy(void* event);
#endif
}

#endif  // BEXO_TAV_RING_BUFFER_H
