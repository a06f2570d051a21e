/* A C host whose log callback ends its own thread with pthread_exit, as
 * Python does to a daemon thread that needs the interpreter while it exits:
 * glibc then unwinds the thread by force, through the library's frames,
 * with the system's unwinder (libgcc_s). A library whose C++ runtime cannot
 * take part in that unwind aborts the process (SIGABRT). Here each of the
 * Writer's and the Reader's threads ends itself from inside a message of a
 * call that holds the library's lock, and the library must go on: the lock
 * released by the unwind, both roles usable from the main thread after.
 *
 *   cc -std=c99 -I include ForcedUnwindHost.c LIBRARY -lpthread -o host && ./host
 * prints "forced-unwind host: ok" and exits 0. */
#define _POSIX_C_SOURCE 200809L
#include <TavRingBuffer.h>

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

static pthread_t doomed;       /* the thread that ends itself */
static volatile int ended = 0; /* messages that ended a thread */

static int BEXO_TAV_CALL OnLog(void* context, int level, const wchar_t* module,
                               const wchar_t* message, const wchar_t* className,
                               const wchar_t* function, int line) {
    const wchar_t* trigger = (const wchar_t*)context;
    (void)level, (void)module, (void)className, (void)function, (void)line;
    if (pthread_equal(pthread_self(), doomed) && wcsncmp(message, trigger, wcslen(trigger)) == 0) {
        ++ended;
        pthread_exit(NULL);
    }
    return 0;
}

static void* WriteOnce(void* unused) {
    static const char block[640];
    (void)unused;
    Write(block, (int)sizeof block); /* its trace line ends this thread */
    return NULL;
}

static void* ReadOnce(void* logger) {
    char block[640];
    Read2(block, (int)sizeof block, (TavLogger*)logger); /* likewise */
    return NULL;
}

static int Fail(const char* what) {
    fprintf(stderr, "forced-unwind host: FAILED: %s\n", what);
    return 1;
}

int main(void) {
    char block[640];
    TavLogger* stored = TavCreateLogger(OnLog, (void*)L"Bytes written: ");
    TavLogger* reads = TavCreateLogger(OnLog, (void*)L"Bytes read: ");
    if (stored == NULL || reads == NULL || !Initialize(true, stored) || !Initialize(false, NULL)) {
        return Fail("the roles did not start");
    }
    /* The Writer's thread ends inside Write's trace line, under the lock. */
    if (pthread_create(&doomed, NULL, WriteOnce, NULL) != 0 || pthread_join(doomed, NULL) != 0) {
        return Fail("the Writer's thread");
    }
    /* The Reader's thread ends inside Read2's trace line. */
    memset(block, 0, sizeof block);
    Write(block, (int)sizeof block);
    if (pthread_create(&doomed, NULL, ReadOnce, reads) != 0 || pthread_join(doomed, NULL) != 0) {
        return Fail("the Reader's thread");
    }
    if (ended != 2) {
        return Fail("no thread ended itself from a message");
    }
    /* The lock is free and the ring goes on. */
    if (Write(block, (int)sizeof block) != (int)sizeof block ||
        Read2(block, (int)sizeof block, NULL) != (int)sizeof block) {
        return Fail("the ring does not go on");
    }
    Uninitialize(false);
    Uninitialize(true);
    TavDestroyLogger(reads);
    TavDestroyLogger(stored);
    puts("forced-unwind host: ok");
    return 0;
}
