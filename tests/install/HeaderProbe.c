/* Compiled by check-header as C and as C++: every plain declaration of the
 * public header has the type the library is built with, in either language,
 * and a logger function of the host's converts to TavLogFunction. A type that
 * differs does not compile (C: incompatible pointer types, an error under
 * -pedantic-errors). */
#include <TavRingBuffer.h>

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
#if !defined(_WIN32)
    void* (*eventCreate)(bool) = TavEventCreate;
    void (*eventSet)(void*) = TavEventSet;
    int (*eventWait)(void*, int) = TavEventWait;
    void (*eventDestroy)(void*) = TavEventDestroy;
    (void)eventCreate, (void)eventSet, (void)eventWait, (void)eventDestroy;
#endif
    (void)initialize, (void)initialize2, (void)uninitialize, (void)write, (void)read;
    (void)read2, (void)createLogger, (void)destroyLogger, (void)log;
    return BEXO_TAV_RING_BUFFER_CAPACITY + BEXO_TAV_LOG_ERROR + BEXO_TAV_LOG_INFO;
}
