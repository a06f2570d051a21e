/* A host of BexoTavRingBuffer in C (C99). A Writer thread streams numbered
 * blocks through Write; the Reader takes them with Read2 and checks each byte,
 * and the library's own counts (TavGetStatus) at the end.
 * The logger is a C function made into the library's logger by
 * TavCreateLogger; it checks the labels of every message it hears and the
 * exact messages of the first steps; after each refusal, TavGetLastRefusal
 * tells why, with the message that was logged. Exit code 0 when all held.
 *
 * Build it against an installed prefix, the Linux archive or the SDK zip:
 *   Linux:     cc -std=c99 -o stream-host StreamHost.c -I<prefix>/include \
 *                -L<prefix>/lib -lBexoTavRingBuffer -lpthread -Wl,-rpath,<prefix>/lib
 *   mingw-w64: i686-w64-mingw32-gcc -std=c99 -o stream-host.exe StreamHost.c \
 *                -I<sdk>/include -L<sdk>/lib -lBexoTavRingBuffer
 *   MSVC:      cl /TC StreamHost.c /I<sdk>\include <sdk>\lib\BexoTavRingBuffer.lib
 * On Windows, put bin/BexoTavRingBuffer.dll next to the .exe. */
#include <TavRingBuffer.h>

#include <stdio.h>
#include <wchar.h>

/* --- A lock and a thread, from the platform --------------------------------- */
#if defined(_WIN32)
#include <windows.h>

typedef CRITICAL_SECTION Mutex;
static void MutexInit(Mutex* mutex) { InitializeCriticalSection(mutex); }
static void MutexLock(Mutex* mutex) { EnterCriticalSection(mutex); }
static void MutexUnlock(Mutex* mutex) { LeaveCriticalSection(mutex); }
static void MutexDestroy(Mutex* mutex) { DeleteCriticalSection(mutex); }

typedef HANDLE Thread;
static void WriteStream(void);
static DWORD WINAPI WriterMain(LPVOID unused) {
    (void)unused;
    WriteStream();
    return 0;
}
static int StartWriterThread(Thread* thread) {
    *thread = CreateThread(NULL, 0, WriterMain, NULL, 0, NULL);
    return *thread != NULL;
}
static void JoinWriterThread(Thread thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}
#else
#include <pthread.h>

typedef pthread_mutex_t Mutex;
static void MutexInit(Mutex* mutex) { pthread_mutex_init(mutex, NULL); }
static void MutexLock(Mutex* mutex) { pthread_mutex_lock(mutex); }
static void MutexUnlock(Mutex* mutex) { pthread_mutex_unlock(mutex); }
static void MutexDestroy(Mutex* mutex) { pthread_mutex_destroy(mutex); }

typedef pthread_t Thread;
static void WriteStream(void);
static void* WriterMain(void* unused) {
    (void)unused;
    WriteStream();
    return NULL;
}
static int StartWriterThread(Thread* thread) {
    return pthread_create(thread, NULL, WriterMain, NULL) == 0;
}
static void JoinWriterThread(Thread thread) { pthread_join(thread, NULL); }
#endif

/* --- The logger --------------------------------------------------------------- */

#define KEPT 8          /* messages kept for the exact checks */
#define TEXT_LENGTH 160 /* wide characters kept of each */

typedef struct {
    int level;
    wchar_t function[TEXT_LENGTH];
    wchar_t text[TEXT_LENGTH];
} Message;

/* What the log function is given as its context. It is called from both
 * threads, sometimes without the library's lock, so it locks itself. */
typedef struct {
    Mutex mutex;
    int heard;      /* every message */
    int errors;     /* of those, at BEXO_TAV_LOG_ERROR */
    int badLabels;  /* with a wrong level, module, class, function or line */
    int writeLines; /* write trace lines: "Bytes written: ..." */
    int readLines;  /* read trace lines: "Bytes read: ..." */
    int keptCount;  /* messages in kept[] since the last ExpectMessages */
    Message kept[KEPT];
} Journal;

static int KnownFunction(const wchar_t* function) {
    static const wchar_t* const functions[] = {L"TavInitialize", L"Uninitialize", L"TavWrite",
                                               L"TavRead", L"TavRead2"};
    size_t i;
    for (i = 0; i < sizeof functions / sizeof functions[0]; ++i) {
        if (wcscmp(function, functions[i]) == 0) {
            return 1;
        }
    }
    return 0;
}

/* The strings live only until it returns: what it keeps, it copies. */
static int BEXO_TAV_CALL LogToJournal(void* context, int level, const wchar_t* moduleName,
                                      const wchar_t* message, const wchar_t* className,
                                      const wchar_t* functionName, int line) {
    Journal* journal = (Journal*)context;
    MutexLock(&journal->mutex);
    ++journal->heard;
    if (level == BEXO_TAV_LOG_ERROR) {
        ++journal->errors;
    }
    if ((level != BEXO_TAV_LOG_ERROR && level != BEXO_TAV_LOG_INFO) ||
        wcscmp(moduleName, L"BexoAudio") != 0 || wcscmp(className, L"TavRingBuffer") != 0 ||
        !KnownFunction(functionName) || line <= 0) {
        ++journal->badLabels;
    }
    if (wcsncmp(message, L"Bytes written: ", 15) == 0) {
        ++journal->writeLines;
    } else if (wcsncmp(message, L"Bytes read: ", 12) == 0) {
        ++journal->readLines;
    }
    if (journal->keptCount < KEPT) {
        Message* kept = &journal->kept[journal->keptCount++];
        kept->level = level;
        wcsncpy(kept->function, functionName, TEXT_LENGTH - 1);
        kept->function[TEXT_LENGTH - 1] = 0;
        wcsncpy(kept->text, message, TEXT_LENGTH - 1);
        kept->text[TEXT_LENGTH - 1] = 0;
    }
    MutexUnlock(&journal->mutex);
    return 0;
}

/* --- Checks ------------------------------------------------------------------- */

static Journal journal; /* static: the Writer's thread logs to it too */
static int failures;

static void Check(int ok, const char* what) {
    if (!ok) {
        printf("c-host: FAILED: %s\n", what);
        ++failures;
    }
}

typedef struct {
    int level;
    const wchar_t* function;
    const wchar_t* text;
} Expected;

/* The messages heard since the last call, in order, are exactly these. */
static void ExpectMessages(const Expected* expected, int count, const char* step) {
    int i;
    int ok = journal.keptCount == count;
    for (i = 0; ok && i < count; ++i) {
        const Message* got = &journal.kept[i];
        ok = got->level == expected[i].level && wcscmp(got->function, expected[i].function) == 0 &&
             wcscmp(got->text, expected[i].text) == 0;
    }
    Check(ok, step);
    if (!ok) {
        for (i = 0; i < journal.keptCount; ++i) {
            printf("  heard: %d %ls: %ls\n", journal.kept[i].level, journal.kept[i].function,
                   journal.kept[i].text);
        }
    }
    journal.keptCount = 0;
}

/* Why the thread's last call moved nothing: code, and the text logged. */
static void ExpectRefusal(int32_t refusal, const wchar_t* message, const char* step) {
    const wchar_t* text = TavGetRefusalMessage(TavGetLastRefusal());
    Check(TavGetLastRefusal() == refusal && text != NULL && wcscmp(text, message) == 0, step);
}

/* --- The stream ------------------------------------------------------------- */

#define BLOCKS 2000
#define BLOCK_BYTES 640

/* Block number n, byte k: a lost, repeated or reordered block shows. */
static char StreamByte(int n, int k) { return (char)((n * 31 + k) & 0xFF); }

static void WriteStream(void) {
    static char block[BLOCK_BYTES];
    int n, k;
    for (n = 0; n < BLOCKS; ++n) {
        for (k = 0; k < BLOCK_BYTES; ++k) {
            block[k] = StreamByte(n, k);
        }
        if (Write(block, BLOCK_BYTES) != BLOCK_BYTES) {
            return; /* the Reader then misses blocks and fails */
        }
    }
}

int main(void) {
    static char received[BLOCK_BYTES];
    static const char small[4] = {1, 2, 3, 4};
    int n, k, inOrder = 0;
    TavLogger* logger;
    Thread writer;

    MutexInit(&journal.mutex);
    Check(TavCreateLogger(NULL, &journal) == NULL, "TavCreateLogger without a function is null");
    logger = TavCreateLogger(LogToJournal, &journal);
    if (logger == NULL) {
        printf("c-host: FAILED: TavCreateLogger\n");
        return 1;
    }

    /* The Reader first: it brings the logger that hears both roles. */
    Check(Initialize(true, logger), "the Reader starts");
    {
        static const Expected expected[] = {
            {BEXO_TAV_LOG_INFO, L"TavInitialize", L"Initializing TavRingBuffer by Reader..."},
            {BEXO_TAV_LOG_INFO, L"TavInitialize", L"TavRingBuffer initialized by Reader."},
        };
        ExpectMessages(expected, 2, "the Reader's start messages");
    }
    Check(Write(small, 4) == 0, "Write without a Writer is refused");
    ExpectRefusal(TAV_REFUSAL_WRITER_NOT_STARTED, L"TavRingBuffer not initialized by Writer.",
                  "TavGetLastRefusal: Write without a Writer");
    Check(Write(small, 0) == 0, "Write of nothing is refused");
    ExpectRefusal(TAV_REFUSAL_NONE, L"", "TavGetLastRefusal: nothing to write is no refusal");
    {
        static const Expected expected[] = {
            {BEXO_TAV_LOG_ERROR, L"TavWrite", L"TavRingBuffer not initialized by Writer."},
            {BEXO_TAV_LOG_INFO, L"TavWrite", L"Nothing to write."},
        };
        ExpectMessages(expected, 2, "the refusals' messages");
    }
    Check(Read2(received, BEXO_TAV_RING_BUFFER_CAPACITY + 1, logger) == 0,
          "Read2 above the capacity is refused");
    ExpectRefusal(TAV_REFUSAL_BYTES, L"Invalid argument (bytes).",
                  "TavGetLastRefusal: Read2 above the capacity");
    {
        static const Expected expected[] = {
            {BEXO_TAV_LOG_ERROR, L"TavRead2", L"Invalid argument (bytes)."},
        };
        ExpectMessages(expected, 1, "the Read2 refusal's message");
    }

    /* The Writer's role starts before its thread, so that the Reader never
     * meets a stream without a Writer (which Read2 answers with silence). */
    Check(Initialize(false, NULL), "the Writer starts");
    {
        static const Expected expected[] = {
            {BEXO_TAV_LOG_INFO, L"TavInitialize", L"Initializing TavRingBuffer by Writer..."},
            {BEXO_TAV_LOG_INFO, L"TavInitialize", L"TavRingBuffer already initialized by Reader."},
            {BEXO_TAV_LOG_INFO, L"TavInitialize", L"TavRingBuffer initialized by Writer."},
        };
        ExpectMessages(expected, 3, "the Writer's start messages");
    }
    MutexLock(&journal.mutex);
    journal.heard = journal.errors = journal.badLabels = 0;
    journal.writeLines = journal.readLines = 0;
    MutexUnlock(&journal.mutex);

    if (!StartWriterThread(&writer)) {
        printf("c-host: FAILED: no Writer thread\n");
        return 1;
    }
    for (n = 0; n < BLOCKS; ++n) {
        if (Read2(received, BLOCK_BYTES, logger) != BLOCK_BYTES) {
            break;
        }
        for (k = 0; k < BLOCK_BYTES && received[k] == StreamByte(n, k); ++k) {
        }
        if (k < BLOCK_BYTES) {
            break;
        }
        ++inOrder;
    }
    JoinWriterThread(writer);
    {
        /* The library's own account of the stream: all written, all read. */
        TavStatus status;
        status.structSize = sizeof status;
        Check(TavGetStatus(&status) == 1 && status.buffered == 0 &&
                  status.streamWritten == (int64_t)BLOCKS * BLOCK_BYTES &&
                  status.streamRead == status.streamWritten,
              "TavGetStatus: every byte written was read");
    }
    /* All consumed: a Read finds nothing, which is no refusal. */
    Check(Read(received, BLOCK_BYTES, NULL) == 0, "Read after the stream finds nothing");
    ExpectRefusal(TAV_REFUSAL_NONE, L"", "TavGetLastRefusal: a Read that found nothing");
    Check(TavGetStatus(NULL) == 0, "TavGetStatus without a status is refused");
    ExpectRefusal(TAV_REFUSAL_STATUS, L"Invalid argument (status).",
                  "TavGetLastRefusal: TavGetStatus(NULL)");
    /* Only now: a stop ends a waiting Read2 with silence. */
    Uninitialize(false);
    Uninitialize(true);
    TavDestroyLogger(logger); /* the library no longer holds it */
    TavDestroyLogger(NULL);

    Check(inOrder == BLOCKS, "every block arrived in its place");
    /* The Writer's trace lines reach the Reader's stored logger, the Reader's
     * those of the logger passed with each Read2: here the same one. */
    Check(journal.writeLines == BLOCKS, "a write trace line for every block");
    Check(journal.readLines == BLOCKS, "a read trace line for every block");
    Check(journal.errors == 0, "no Error while streaming");
    Check(journal.badLabels == 0, "every message with the library's labels");
    MutexDestroy(&journal.mutex);

    if (failures != 0) {
        printf("c-host: FAILED (%d checks)\n", failures);
        return 1;
    }
    printf(
        "c-host: passed: %d blocks of %d bytes from a Writer thread, byte for byte; "
        "%d messages, all with their labels\n",
        BLOCKS, BLOCK_BYTES, journal.heard);
    return 0;
}
