// BexoTavRingBuffer: one process-wide ring buffer of audio bytes between one
// Writer thread and one Reader thread.
//
// A host includes this header and links the library; nothing else is needed.
// It compiles as C (C99 or later) and as C++ (C++11 or later). C sees the
// plain exports, the callback logger and, on Linux, the event API, in C
// types; C++ sees those same declarations and the classes besides.
// This header is the library's contract: each call below says which thread
// may make it, what it returns, which logger hears of it, whether it blocks,
// when it delivers silence and what it refuses.
//
// Threads. One stream per process, one Writer thread, one Reader thread.
// Write is the Writer's; Read and Read2 are the Reader's, and neither side's
// calls may run on two threads at once (the bytes would interleave; nothing
// stops it). Initialize, Initialize2 and Uninitialize of either role may be
// called from any thread, e.g. Uninitialize from a control thread to end a
// waiting Read2. Every call runs on the caller's thread: the library creates
// no threads. Each call holds one lock from start to end, except Read2, which
// gives it up while it sleeps or waits. No call may be made once the library
// is unloaded (FreeLibrary, process exit): unloading destroys the ring.
//
// Bytes. The Reader gets the bytes in the order they were written, each once.
// A byte is lost only when the Writer overwrites it unread after lapping the
// Reader by more than RingBufferCapacity (the Reader then skips silently to
// the oldest byte still held), when a Reader start discards what was
// buffered, or when it lies beyond RingBufferCapacity in one Write. Silence
// (zero bytes) comes only from Read2, in the cases it lists.
//
// Loggers. Two channels. The stored logger is the one the Reader's
// Initialize or Initialize2 passed; it hears every lifecycle message of both
// roles, every message of Write, and Read2's "Not enough data. Waiting for new
// data...". Read and Read2 report everything else to the logger passed with
// the call. A null logger hears nothing. Labels: module "BexoAudio", class
// "TavRingBuffer", functions "TavInitialize", "Uninitialize", "TavWrite",
// "TavRead", "TavRead2". A logger is an ILogger (C++) or a C function made
// into one by TavCreateLogger (any language); both hear the same.
//
// Behaviours that look accidental but are kept, because hosts rely on them:
// - Read2's "Not enough data. Waiting for new data..." goes to the stored
//   logger, not to the logger passed with the call.
// - Write's refusal of a zero count, "Nothing to write.", is logged at Info;
//   every other refusal is an Error.
// - "TavRingBuffer is full. Data will be overwritten." is logged on every
//   Write that crosses the end of the storage, whether or not unread bytes
//   are overwritten.
// - The read trace line has a space before the colon after _size
//   ("..., _size : 320, ...") and the write trace line has none.
// - A stop of either role drops the Reader's notify event: from then on
//   Write no longer sets it and Read returns partial counts, until the
//   Reader starts again with Initialize2.
// - "TavRingBuffer not initialized by Writer." is Info from Read2, Error from
//   Write; "WaitForSingleObjects failed." is Info.
#ifndef BEXO_TAV_RING_BUFFER_H
#define BEXO_TAV_RING_BUFFER_H

#if defined(__cplusplus)
#include <stdint.h>  // the C structs below name the fixed-width types unqualified
#include <cstdint>
#else
// Freestanding headers only: a C host needs no C library to include this.
#include <stdbool.h>
#include <stddef.h>  // wchar_t: 16 bits on Windows, 32 on Linux, as in C++
#include <stdint.h>
#endif

#if defined(_WIN32)
#if defined(BEXO_TAV_RING_BUFFER_BUILD)
#define BEXO_TAV_API __declspec(dllexport)
#else
#define BEXO_TAV_API __declspec(dllimport)
#endif
// Written out on the plain exports and on TavLogFunction, so that a host
// compiled with another default convention (stdcall, /Gz) still calls them,
// and is called back, as the DLL defines them.
#define BEXO_TAV_CALL __cdecl
#else
#define BEXO_TAV_API __attribute__((visibility("default")))
#define BEXO_TAV_CALL
#endif

// The version of the library this header belongs to. TavGetVersion (below)
// tells the version of the library actually loaded, in the form of
// BEXO_TAV_VERSION. The major number changes only when hosts must be rebuilt.
#define BEXO_TAV_VERSION_MAJOR 1
#define BEXO_TAV_VERSION_MINOR 1
#define BEXO_TAV_VERSION_PATCH 0
#define BEXO_TAV_VERSION \
    ((BEXO_TAV_VERSION_MAJOR << 16) | (BEXO_TAV_VERSION_MINOR << 8) | BEXO_TAV_VERSION_PATCH)

// Size of the storage: 180 s of audio at 32 bytes per millisecond. C++ hosts
// have it as RingBufferCapacity.
#define BEXO_TAV_RING_BUFFER_CAPACITY 5760000

// The levels a logger receives: LogLevel's values in C++. No other value is
// ever passed.
#define BEXO_TAV_LOG_ERROR 0
#define BEXO_TAV_LOG_INFO 2

// ---------------------------------------------------------------------------
// C++ only: the logger interface and the classes.
#if defined(__cplusplus)

// Three nested namespaces rather than one nested definition, so that the
// header compiles as C++11 and C++14 (the default of Microsoft's compiler).
namespace Velmor {
namespace Capture {
namespace Internal {

// Size of the storage: 180 s of audio at 32 bytes per millisecond.
constexpr int RingBufferCapacity = BEXO_TAV_RING_BUFFER_CAPACITY;

// Severity passed to ILogger::Log. No other value is ever passed.
enum class LogLevel : std::int32_t { Error = BEXO_TAV_LOG_ERROR, Info = BEXO_TAV_LOG_INFO };

// Implemented by the host (a host in another language makes one of a C
// function with TavCreateLogger, below). The library calls only Log, the
// first entry of the virtual table, and ignores its result. The strings
// (wchar_t: UTF-16 on Windows, UTF-32 on Linux) live only until Log returns:
// a logger that keeps a message must copy it. Log is called on the thread
// that made the call, often with the library's lock held, and from both the
// Reader's and the Writer's threads (the Writer's messages go to the Reader's
// stored logger), so an implementation shared by both must lock itself, and
// it must not wait for the other thread's call into the library.
//
// Log may itself call the library on its thread (the lock is recursive): a
// start, a stop, a Write. Such a call takes effect at once, and the call
// that logged the message goes on from the ring as it left it: a Write that
// crosses the end stores its block after one written from inside "is full",
// or is refused if the Writer was stopped there; a Read takes its count
// again after "Not enough data."; a Reader start stores its logger only when
// it takes effect, after its messages before that.
//
// On Windows Log must not throw: the DLL has its own copy of the GCC runtime,
// so an exception cannot unwind through its frames and the process ends in
// std::terminate. On Linux an exception passes to the caller with the lock
// released, and the operation stops at the message that threw: a Write whose
// trace line throws has stored and counted its bytes and signalled the
// Reader (its notify event, a waiting Read2) as if the line had been logged;
// a read whose trace line throws has delivered and consumed its bytes; a
// Read2 whose "Not enough data. Waiting for new data..." or "New data event
// received." throws has consumed nothing and leaves no wait behind, so that
// later calls wait and wake as if it had never begun; a start or stop whose
// first message throws has not started or stopped the role, and a Reader
// start that did not happen leaves the stored logger as it was. A Reader stop
// drops the stored logger once the Reader is stopped, also when its last
// message throws.
class ILogger {
public:
    virtual int Log(LogLevel level, const wchar_t* moduleName, const wchar_t* message,
                    const wchar_t* className, const wchar_t* functionName, int line) = 0;

protected:
    // The library never deletes a logger; the host owns it.
    ~ILogger() = default;
};

// What TavRingBuffer::Instance hands out. Each operation has the contract of
// the plain export of the same name (below); Initialize with a null
// notifyEvent is the export Initialize, with an event it is Initialize2.
class IRingBuffer {
public:
    virtual ~IRingBuffer() = default;
    virtual bool Initialize(void* notifyEvent, bool isReader, ILogger* logger) = 0;
    virtual void Uninitialize(bool isReader) = 0;
    virtual int Write(const char* data, int bytes) = 0;
    virtual int Read(char* data, int bytes, ILogger* logger) = 0;
    virtual int Read2(char* data, int bytes, ILogger* logger) = 0;
};

namespace Platform {
class RecursiveLock;
}
// The library's own state of each ring that has no room in the class below;
// hosts never see it.
class RingState;

// The class is exported in the C++ ABI of the toolchain that built the library:
// its decorated names and virtual tables are those of GCC. On Windows only
// hosts built with the same GNU toolchain (mingw-w64 g++) can use it, Instance
// included; hosts in Microsoft's C++ ABI (MSVC, clang-cl) use the six plain
// exports below, which any compiler can call. On Linux any host can use it.
//
// Its members, their order and the object's layout are part of the
// library's binary interface: hosts built against an earlier header call the
// members by their exported names, and those that build an object of their
// own reserve the size that header gave. Never reorder, remove or retype a
// member, nor add a virtual function. A new field must leave the size as it
// is (fit into padding), or every such host must be rebuilt; the checks below
// pin the size on 32-bit Windows and on x86-64 Linux.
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
    friend class RingState;
    friend class WakeUps;

    // Messages to the logger the Reader stored at its start.
    void LogError(const wchar_t* message, const wchar_t* functionName, int line);
    void LogInfo(const wchar_t* message, const wchar_t* functionName, int line);

    static const wchar_t* const _className;
    static const wchar_t* const _moduleName;

    Platform::RecursiveLock* _lock;
    void* _terminateEvent;  // manual-reset: set by every stop, ends a Read2 wait
    void* _newDataEvent;    // auto-reset: set by a write while a Read2 waits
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
    // Read2's wake-ups, all under _lock, so that Write sets _newDataEvent only
    // when a Read2 needs it and Read2 resets it only when it may be set
    // (WakeUps.h, the one place that changes them). Small types, so that they
    // fit in the padding after the two flags and the object keeps its size:
    // the contract allows one Reader thread, and these allow up to 255 in
    // Read2 at once (a 256th that would wait is refused).
    std::uint8_t _pendingWaits;  // Read2 calls between releasing the lock to wait and retaking it
    std::uint8_t _owedWakeUps;   // of those, the ones that began waiting before the latest set
    std::uint16_t _wakeRound;    // counts the writes that set _newDataEvent; wraps
    std::uint8_t _newDataSets;   // sets not yet known consumed, saturating; 0: it is clear
};

#if defined(_WIN32) && !defined(_WIN64)
// The size hosts of the 32-bit DLL were built with, 64 bytes: the virtual
// table pointer, _lock, the three event handles, _buffer and _capacity (28,
// padded to 32 because the Windows ABI aligns 64-bit integers to 8), the two
// totals (16), _writePosition and _logger (8), the two flags and Read2's
// wake-up counters (8, in what was the padding to a multiple of 8).
static_assert(sizeof(TavRingBuffer) == 64, "the exported class's layout changed");
#elif defined(__linux__) && defined(__x86_64__)
// The same for the Linux library: 96 bytes, the pointers and the padding
// after _capacity and _writePosition being 8 bytes wide.
static_assert(sizeof(TavRingBuffer) == 96, "the exported class's layout changed");
#endif

}  // namespace Internal
}  // namespace Capture
}  // namespace Velmor

// What the plain exports take as a logger. In C++ it is ILogger itself, so
// that every ILogger* passes as it always has, a logger from TavCreateLogger
// is an ILogger* wherever C++ takes one, and one set of declarations below
// serves both languages. The price: C++ can hand TavDestroyLogger a logger
// that TavCreateLogger did not make, which is undefined; do not.
typedef Velmor::Capture::Internal::ILogger TavLogger;

#else  // C

// Opaque in C: made by TavCreateLogger, passed to the exports, never
// dereferenced by the host.
typedef struct TavLogger TavLogger;

#endif  // __cplusplus

// ---------------------------------------------------------------------------
// Both languages: the plain C interface. Undecorated names, the C calling
// convention (__cdecl on 32-bit Windows), C types: callable from any compiler
// and from any language that can call a C function. New calls go here too.
#if defined(__cplusplus)
extern "C" {
#endif

// The six plain exports. Each forwards to TavRingBuffer::Instance(), the one
// object of the process.

// Initialize: starts the Reader (isReader true) or the Writer.
// Thread: any. Blocks: only for the lock.
// Returns true; false only when the storage (RingBufferCapacity bytes,
// allocated by the first start of either role and kept until unload) cannot
// be allocated: "Out of memory." (Error), the role is not started and a
// Reader's logger is dropped after hearing it.
// A Reader start stores logger as the stored logger (null: messages are
// dropped), discards whatever was buffered and forgets any notify event; its
// messages before it takes effect (up to the "already initialized" lines)
// go to logger itself. A
// Writer's logger is never used. Starting a started role again is allowed:
// it logs "TavRingBuffer already initialized by Reader." / "... by Writer."
// and starts it again. The stored logger must live until the Reader's
// Uninitialize. A start never takes a wake-up away from a Read2 on its way
// into its wait, nor undoes a stop for it: a stop that reached that Read2
// still ends its wait when the other role starts after it; only a start that
// leaves both roles started lets it wait.
BEXO_TAV_API bool BEXO_TAV_CALL Initialize(bool isReader, TavLogger* logger);

// Initialize2: Initialize, and for a Reader the notify event of the
// event-driven mode: every successful Write sets it, a Read that finds too
// little data resets it, and a stop of either role drops it. On Windows pass
// an event from CreateEventA (manual- or auto-reset), on Linux one from
// TavEventCreate. The library never closes it; it must live until the
// Reader's Uninitialize. A Writer's notifyEvent is never used.
BEXO_TAV_API bool BEXO_TAV_CALL Initialize2(void* notifyEvent, bool isReader, TavLogger* logger);

// Uninitialize: stops the Reader (isReader true) or the Writer.
// Thread: any. Blocks: only for the lock. Never fails; stopping a stopped
// role repeats the stop.
// Ends a Read2 that waits: it delivers its count if that is buffered and the
// Reader is still started, silence otherwise. Drops the notify event, whichever
// role stops. A Reader stop drops the stored logger after its last message,
// unless a Reader start made from inside that message started it again.
// The storage, its contents and the counters are kept. Messages: the stored
// logger.
BEXO_TAV_API void BEXO_TAV_CALL Uninitialize(bool isReader);

// Write: stores bytes bytes from data, overwriting the oldest bytes, read or
// not, once the ring is full.
// Thread: the Writer. Blocks: never (only for the lock).
// Returns the count stored: bytes, or RingBufferCapacity when bytes is larger
// (the rest of data is dropped); 0 when refused, with nothing stored: null
// data ("Invalid argument (data)."), bytes 0 ("Nothing to write.", Info),
// bytes negative ("Invalid argument (bytes)."), the Writer not started
// ("TavRingBuffer not initialized by Writer."), no storage yet
// ("TavRingBuffer not initialized at all."). A Reader that is not started
// does not stop it.
// A stored block logs the write trace line ("Bytes written: ..."), sets the
// notify event and wakes every waiting Read2. Messages: the stored logger.
BEXO_TAV_API int BEXO_TAV_CALL Write(const char* data, int bytes);

// Read: copies out up to bytes of the oldest unread bytes into data.
// Thread: the Reader. Blocks: never (only for the lock). Never delivers
// silence.
// Returns the count copied. Without a notify event a short ring gives a
// partial count, possibly 0 ("Not enough data.", Info). With one it is all or
// nothing: too little data returns 0, copies nothing, logs "Not enough data.
// Returning." (Info) and resets the event, so the Reader can wait on it.
// Refused with 0, data untouched: null data, bytes 0 or negative ("Invalid
// argument (bytes)."), the Reader not started ("TavRingBuffer not
// initialized by Reader."), no storage yet. Each copy-out logs the read
// trace line ("Bytes read: ..."), a copy of 0 bytes included. Messages: the
// logger passed with the call.
BEXO_TAV_API int BEXO_TAV_CALL Read(char* data, int bytes, TavLogger* logger);

// Read2: delivers exactly bytes into data, data or silence (zero bytes).
// Thread: the Reader. Blocks: while a Writer is started and fewer than bytes
// are buffered, until enough is written or either role stops; it has no
// time-out of its own.
// Returns bytes. Data, with the read trace line, whenever the count is
// buffered, Writer or not. Silence, and the buffered bytes stay unread:
// - at once, with an Error, when the Reader is not started or there is no
//   storage yet;
// - when too little is buffered and no Writer is started ("TavRingBuffer not
//   initialized by Writer.", Info), at the stream's pace of 32 bytes per
//   millisecond on a steady clock: the call returns when its silence is due,
//   bytes/32 ms after the previous call's silence was due, so that a Reader
//   calling in a loop gets 32 bytes per millisecond whatever its count and
//   however long each sleep overshoots. The first call, one after data, or
//   one that comes more than 50 ms after the previous silence was due, sleeps
//   bytes/32 ms (on Windows rounded up to whole milliseconds);
// - at once, when either role stops while it waits and the count is then not
//   buffered or the Reader stopped ("Terminate event received.", Info).
// Returns 0, data untouched: null data, bytes 0, negative or above
// RingBufferCapacity ("Invalid argument (bytes).": such a count could never
// be met), a failed wait ("WaitForSingleObjects failed.", Info), or, beyond
// the one Reader thread of the contract, a call that would wait while 255
// others already do ("Too many calls waiting in Read2.", Error).
// Messages: the logger passed with the call, except "Not enough data.
// Waiting for new data...", which goes to the stored logger as it begins to
// wait; each wake-up by a write logs "New data event received." and starts
// the call over.
BEXO_TAV_API int BEXO_TAV_CALL Read2(char* data, int bytes, TavLogger* logger);

// What the ring did, as counts: a snapshot of the process's ring.
//
// Every byte that Write stores is counted exactly once, so that at every
// snapshot totalWritten == totalRead + totalSkipped + totalDiscarded +
// pendingSkip + buffered. The totals are 64-bit and never reset (at 32
// bytes per millisecond 32 bits would wrap within a day); the stream
// offsets restart at every Reader start. The struct only grows: a new field
// goes at the end, and a host built with this first version keeps working
// with a later library.
typedef struct TavStatus {
    // The caller sets sizeof(TavStatus); the library fills no more than that,
    // and sets it to the bytes filled.
    uint32_t structSize;
    uint32_t flags;    // TAV_STATUS_* below
    int32_t capacity;  // 0 before the storage exists, then RingBufferCapacity
    int32_t buffered;  // bytes the next read can take now (0..capacity)
    // Bytes stored since the last Reader start: the stream offset of the next
    // write.
    int64_t streamWritten;
    // The stream offset of the next byte the Reader gets, after any pending
    // skip.
    int64_t streamRead;
    int64_t pendingSkip;  // bytes overwritten unread that the next read will skip
    // Since the library was loaded, never reset: bytes that Write stored.
    int64_t totalWritten;
    int64_t totalRead;       // data bytes that Read and Read2 delivered
    int64_t totalSkipped;    // bytes skipped by the Reader because they were overwritten unread
    int64_t totalDiscarded;  // bytes dropped unread by a Reader start
    int64_t totalTruncated;  // bytes beyond RingBufferCapacity in one Write, never stored
    int64_t totalSilence;    // zero bytes that Read2 delivered in place of data
} TavStatus;

#define TAV_STATUS_READER_STARTED 0x1u
#define TAV_STATUS_WRITER_STARTED 0x2u
#define TAV_STATUS_STORAGE 0x4u         // the storage exists (a first start allocated it)
#define TAV_STATUS_NOTIFY_EVENT 0x8u    // the Reader gave a notify event that Write sets
#define TAV_STATUS_READ2_WAITING 0x10u  // a Read2 waits for data

// TavGetStatus: fills status with a consistent snapshot of the process's
// ring (one moment, under the ring's lock).
// Thread: any, at any time, before any start too. Blocks: only for the lock,
// and only for the copy. It changes nothing, logs nothing, allocates nothing
// and never builds the ring: before any other call it reports zeros.
// Returns 1 when filled; 0 when status is null or its structSize is smaller
// than this first version's (nothing is written then). A larger structSize
// (a newer header) is filled up to this version's size; on return
// structSize holds the number of bytes filled.
BEXO_TAV_API int BEXO_TAV_CALL TavGetStatus(TavStatus* status);

// What one TavRead2Ex call delivered.
typedef struct TavReadInfo {
    uint32_t structSize;   // the caller sets sizeof(TavReadInfo); on return, the bytes filled
    int32_t outcome;       // TAV_READ_* below
    int32_t dataBytes;     // data bytes copied into data
    int32_t silenceBytes;  // zero bytes written into data
    int64_t skipped;       // bytes this call skipped (overwritten unread) before its data
    // Stream offset of the first byte delivered; with no data, of the next
    // byte to come.
    int64_t streamOffset;
} TavReadInfo;

#define TAV_READ_DATA 0                 // dataBytes == bytes of data
#define TAV_READ_SILENCE_NO_WRITER 1    // too little buffered and no Writer: paced silence
#define TAV_READ_SILENCE_STOPPED 2      // a stop ended the wait: silence
#define TAV_READ_SILENCE_NOT_STARTED 3  // the Reader is not started or there is no storage: silence
#define TAV_READ_TIMED_OUT 4            // timeoutMs passed first: nothing delivered
#define TAV_READ_REFUSED 5              // an argument or the call was refused: nothing delivered
#define TAV_READ_WAIT_FAILED 6          // the wait failed: nothing delivered

// TavRead2Ex: Read2, which says what it delivered and can time out.
// It is Read2 in every respect: the same checks in the same order, the same
// messages to the same loggers (function label "TavRead2"), the same
// wake-ups, the same results. Besides:
// - info (may be null) is filled on every return (but an exception from a
//   logger) with what the call delivered: the outcome, the data and silence
//   bytes, the bytes it passed over because they were overwritten unread
//   (skipped, whatever the outcome: the stream offset jumped by that much)
//   and the stream offset of what it delivered or, with no data, of the next
//   byte to come. On return info->structSize holds the bytes filled. An info
//   whose structSize is smaller than this first version's is refused: 0,
//   nothing written into it, "Invalid argument (info)." (Error), checked
//   after data and bytes. A failed copy (which the library's own arguments
//   rule out) reports TAV_READ_REFUSED.
// - timeoutMs: negative waits as Read2 does; 0 never waits (and logs no
//   "Waiting" message); positive bounds the whole call from its first look
//   at the ring (once it holds the lock), its waits for data and the
//   no-Writer pacing sleep included. On time-out it returns 0, delivers
//   nothing, leaves data untouched, logs "Wait timed out." (Info, the logger
//   passed with the call) after whatever Read2 logs until then, and reports
//   TAV_READ_TIMED_OUT; data that is there when the time-out fires is
//   delivered instead (one last look under the lock). A no-Writer pace
//   longer than the time left sleeps the time left and times out, with no
//   silence delivered or counted.
// Thread: the Reader. Blocks: as Read2, and no longer than a positive
// timeoutMs (rounded up to the system timer's unit), beyond the lock and the
// loggers' own time.
BEXO_TAV_API int BEXO_TAV_CALL TavRead2Ex(char* data, int bytes, int timeoutMs, TavReadInfo* info,
                                          TavLogger* logger);

// Why a call moved nothing: the codes TavGetLastRefusal returns, each beside
// the message the library logs for it (TavGetRefusalMessage gives the text).
#define TAV_REFUSAL_NONE 0                // not refused (nothing to move, silence, a time-out)
#define TAV_REFUSAL_DATA 1                // "Invalid argument (data)."
#define TAV_REFUSAL_BYTES 2               // "Invalid argument (bytes)."
#define TAV_REFUSAL_INFO 3                // "Invalid argument (info)." (TavRead2Ex)
#define TAV_REFUSAL_READER_NOT_STARTED 4  // "TavRingBuffer not initialized by Reader."
#define TAV_REFUSAL_NOT_INITIALIZED 5     // "TavRingBuffer not initialized at all."
#define TAV_REFUSAL_WRITER_NOT_STARTED 6  // "TavRingBuffer not initialized by Writer." (Write)
#define TAV_REFUSAL_OUT_OF_MEMORY 7       // "Out of memory." (an Initialize that returned false)
#define TAV_REFUSAL_COPY_FAILED 8         // "memcpy_s failed."
#define TAV_REFUSAL_TOO_MANY_WAITERS 9    // "Too many calls waiting in Read2."
#define TAV_REFUSAL_WAIT_FAILED 10        // "WaitForSingleObjects failed." (Read2's wait failed)
#define TAV_REFUSAL_STATUS 11             // "Invalid argument (status)." (TavGetStatus, not logged)

// TavGetLastRefusal: why the calling thread's last ring call that moved
// nothing was refused. Thread-local, as errno is: each thread has its own
// code, TAV_REFUSAL_NONE until its first such call.
// The calls that set it, once their messages are out:
// - Write, Read, Read2 and TavRead2Ex, whenever they store or deliver no
//   data. A refused call sets the code of the message it logged; one that was
//   not refused sets TAV_REFUSAL_NONE: a Write of 0 bytes, a Read that
//   returned 0 for want of data, silence for want of a Writer or after a
//   stop, a time-out. Silence for a Reader not started or no storage, which
//   comes with an Error, sets that Error's code;
// - Initialize and Initialize2 when they return false
//   (TAV_REFUSAL_OUT_OF_MEMORY);
// - TavGetStatus when it returns 0 (TAV_REFUSAL_STATUS).
// Every other call, and these when they move data or succeed, leaves it as
// it was: read it right after the call whose result said that nothing moved.
// A call made from inside a logger's message is a call of the same thread:
// the call that logged the message sets its own code after it, so the code
// read after a call is always that call's own.
// Thread: any. Never blocks, never logs, never fails.
BEXO_TAV_API int32_t BEXO_TAV_CALL TavGetLastRefusal(void);

// TavGetRefusalMessage: the library's own message for a TAV_REFUSAL_* code,
// the text it logged, as a static string that lives as long as the library
// (wchar_t: UTF-16 on Windows, UTF-32 on Linux, as in the log calls); "" for
// TAV_REFUSAL_NONE and for unknown codes. Never null.
// Thread: any. Never blocks, never logs, never fails.
BEXO_TAV_API const wchar_t* BEXO_TAV_CALL TavGetRefusalMessage(int32_t refusal);

// A logger made of a C function, for hosts that cannot implement ILogger (C,
// C#, Delphi, Python's ctypes, ...): on 32-bit Windows ILogger::Log is a
// __thiscall virtual, which only C++ compilers produce.
//
// The library calls log exactly where it would call ILogger::Log, with what
// Log receives: context as given to TavCreateLogger, then the level
// (BEXO_TAV_LOG_ERROR or BEXO_TAV_LOG_INFO), the module, message, class and
// function labels and the source line. Same thread, same moments, with the
// library's lock held or not, as the calls above say of their loggers; so a
// log function shared by the Reader's and the Writer's threads must lock
// itself and must not wait for the other thread's call into the library. The
// strings live only until log returns. Its result is ignored. It must not
// unwind into the library (no C++ exception, no longjmp out of it). It is
// __cdecl on 32-bit Windows: C# declares it with
// [UnmanagedFunctionPointer(CallingConvention.Cdecl)], Delphi with cdecl,
// ctypes with CFUNCTYPE.
typedef int(BEXO_TAV_CALL* TavLogFunction)(void* context, int level, const wchar_t* moduleName,
                                           const wchar_t* message, const wchar_t* className,
                                           const wchar_t* functionName, int line);

// TavCreateLogger: a logger that calls log with context, to pass wherever the
// exports take a logger (in C++ it is an ILogger*).
// Thread: any. Returns null when log is null or memory runs out.
// The host owns it: the library never destroys it.
BEXO_TAV_API TavLogger* BEXO_TAV_CALL TavCreateLogger(TavLogFunction log, void* context);

// TavDestroyLogger: frees a logger that TavCreateLogger made; null is
// ignored. Thread: any. Not while the library may still call it: a stored
// logger lives until the Reader's Uninitialize (or the Reader's next start)
// has returned, one passed to Read or Read2 until that call has returned.
BEXO_TAV_API void BEXO_TAV_CALL TavDestroyLogger(TavLogger* logger);

// TavGetVersion: the version of the library that is loaded, as
// (major << 16) | (minor << 8) | patch; compare it with BEXO_TAV_VERSION, the
// version of this header. Thread: any. Never fails, logs nothing.
BEXO_TAV_API uint32_t BEXO_TAV_CALL TavGetVersion(void);

#if !defined(_WIN32)
// Events for the event-driven Reader on Linux, where there are no kernel event
// handles to pass to Initialize2. On Windows, use CreateEventA and friends.
// They behave as kernel events do. Any thread may call them.
//
// TavEventCreate returns a new event, not signalled, or null when out of
// memory. An auto-reset event (manualReset false) is cleared by the wait it
// satisfies.
BEXO_TAV_API void* TavEventCreate(bool manualReset);
// Signals the event, e.g. to wake the Reader's thread for shutdown. It
// releases the waits already waiting (auto-reset: one of them).
BEXO_TAV_API void TavEventSet(void* event);
// Waits until the event is signalled or timeoutMs has passed (a negative
// timeout waits forever). Returns 1 when signalled, 0 on time-out, -1 for a
// null event.
BEXO_TAV_API int TavEventWait(void* event, int timeoutMs);
// Destroys the event. It must no longer be in use by the library (call
// Uninitialize first) nor waited on.
BEXO_TAV_API void TavEventDestroy(void* event);
#endif

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // BEXO_TAV_RING_BUFFER_H
