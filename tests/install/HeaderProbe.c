/* Compiled by check-header as C and as C++: every plain declaration of the
 * public header has the type the library is built with, in either language,
 * and a logger function of the host's converts to TavLogFunction. A type that
 * differs does not compile (C: incompatible pointer types, an error under
 * -pedantic-errors). */
#include <TavRingBuffer.h>
#include <stddef.h>

#if defined(__cplusplus)
typedef Velmor::Capture::Internal::ILogger ProbeLogger; /* TavLogger is ILogger */
#else
typedef TavLogger ProbeLogger;
#endif

static int BEXO_TAV_CALL ProbeLog(void* context, int level, const wchar_t* moduleName,
                                  const wchar_t* message, const wchar_t* className,
                                  const wchar_t* functionName, int line) {
    (void)context, (void)moduleName, (void)message, (void)className, (void)functionName;
    return level + line;
}

/* The structs' layout is the same for every compiler and both languages: the
 * 64-bit fields fall on multiples of 8 without padding, whatever alignment
 * the ABI gives int64_t (4 in the i386 System V ABI, 8 on Windows). */
#define PROBE_CHECK(name, condition) typedef char name[(condition) ? 1 : -1]
PROBE_CHECK(status_size, sizeof(TavStatus) == 88);
PROBE_CHECK(status_buffered, offsetof(TavStatus, buffered) == 12);
PROBE_CHECK(status_stream_written, offsetof(TavStatus, streamWritten) == 16);
PROBE_CHECK(status_total_silence, offsetof(TavStatus, totalSilence) == 80);
PROBE_CHECK(read_info_size, sizeof(TavReadInfo) == 32);
PROBE_CHECK(read_info_skipped, offsetof(TavReadInfo, skipped) == 16);
PROBE_CHECK(read_info_stream_offset, offsetof(TavReadInfo, streamOffset) == 24);

int HeaderProbe(void);
int HeaderProbe(void) {
    bool(BEXO_TAV_CALL * initialize)(bool, ProbeLogger*) = Initialize;
    bool(BEXO_TAV_CALL * initialize2)(void*, bool, ProbeLogger*) = Initialize2;
    void(BEXO_TAV_CALL * uninitialize)(bool) = Uninitialize;
    int(BEXO_TAV_CALL * write)(const char*, int) = Write;
    int(BEXO_TAV_CALL * read)(char*, int, ProbeLogger*) = Read;
    int(BEXO_TAV_CALL * read2)(char*, int, ProbeLogger*) = Read2;
    ProbeLogger*(BEXO_TAV_CALL * createLogger)(TavLogFunction, void*) = TavCreateLogger;
    void(BEXO_TAV_CALL * destroyLogger)(ProbeLogger*) = TavDestroyLogger;
    TavLogFunction log = ProbeLog;
    int(BEXO_TAV_CALL * getStatus)(TavStatus*) = TavGetStatus;
    int(BEXO_TAV_CALL * read2Ex)(char*, int, int, TavReadInfo*, ProbeLogger*) = TavRead2Ex;
    int32_t(BEXO_TAV_CALL * getLastRefusal)(void) = TavGetLastRefusal;
    const wchar_t*(BEXO_TAV_CALL * getRefusalMessage)(int32_t) = TavGetRefusalMessage;
    const int32_t refusals =
        TAV_REFUSAL_NONE + TAV_REFUSAL_DATA + TAV_REFUSAL_BYTES + TAV_REFUSAL_INFO +
        TAV_REFUSAL_READER_NOT_STARTED + TAV_REFUSAL_NOT_INITIALIZED +
        TAV_REFUSAL_WRITER_NOT_STARTED + TAV_REFUSAL_OUT_OF_MEMORY + TAV_REFUSAL_COPY_FAILED +
        TAV_REFUSAL_TOO_MANY_WAITERS + TAV_REFUSAL_WAIT_FAILED + TAV_REFUSAL_STATUS;
    TavStatus status;
    TavReadInfo info;
    status.structSize = sizeof(TavStatus);
    status.flags = TAV_STATUS_READER_STARTED | TAV_STATUS_WRITER_STARTED | TAV_STATUS_STORAGE |
                   TAV_STATUS_NOTIFY_EVENT | TAV_STATUS_READ2_WAITING;
    info.structSize = sizeof(TavReadInfo);
    info.outcome = TAV_READ_DATA;
    uint32_t* statusFields[] = {&status.structSize, &status.flags};
    int32_t* statusCounts[] = {&status.capacity, &status.buffered};
    int64_t* statusTotals[] = {
        &status.streamWritten,  &status.streamRead,     &status.pendingSkip,
        &status.totalWritten,   &status.totalRead,      &status.totalSkipped,
        &status.totalDiscarded, &status.totalTruncated, &status.totalSilence};
    uint32_t* infoSize = &info.structSize;
    int32_t* infoCounts[] = {&info.outcome, &info.dataBytes, &info.silenceBytes};
    int64_t* infoTotals[] = {&info.skipped, &info.streamOffset};
    const int outcomes = TAV_READ_DATA + TAV_READ_SILENCE_NO_WRITER + TAV_READ_SILENCE_STOPPED +
                         TAV_READ_SILENCE_NOT_STARTED + TAV_READ_TIMED_OUT + TAV_READ_REFUSED +
                         TAV_READ_WAIT_FAILED;
    (void)getStatus, (void)read2Ex, (void)statusFields, (void)statusCounts, (void)statusTotals;
    (void)infoSize, (void)infoCounts, (void)infoTotals, (void)getLastRefusal;
    (void)getRefusalMessage;
#if !defined(_WIN32)
    void* (*eventCreate)(bool) = TavEventCreate;
    void (*eventSet)(void*) = TavEventSet;
    int (*eventWait)(void*, int) = TavEventWait;
    void (*eventDestroy)(void*) = TavEventDestroy;
    (void)eventCreate, (void)eventSet, (void)eventWait, (void)eventDestroy;
#endif
    (void)initialize, (void)initialize2, (void)uninitialize, (void)write, (void)read;
    (void)read2, (void)createLogger, (void)destroyLogger, (void)log;
    return BEXO_TAV_RING_BUFFER_CAPACITY + BEXO_TAV_LOG_ERROR + BEXO_TAV_LOG_INFO + outcomes +
           (int)status.flags + info.outcome + refusals;
}
