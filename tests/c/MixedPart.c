/* The C half of a host whose other half is C++ (MixedHostTest.cpp): both
 * include the public header and link into one program. */
#include <TavRingBuffer.h>

#include "MixedPart.h"

static int BEXO_TAV_CALL CountCalls(void* context, int level, const wchar_t* moduleName,
                                    const wchar_t* message, const wchar_t* className,
                                    const wchar_t* functionName, int line) {
    (void)level, (void)moduleName, (void)message, (void)className, (void)functionName, (void)line;
    ++*(int*)context;
    return 0;
}

TavLogger* MakeCountingLogger(int* calls) { return TavCreateLogger(CountCalls, calls); }

int StreamFromC(TavLogger* logger, int blocks) {
    char block[64];
    char received[64];
    int n, k, delivered = 0;
    if (!Initialize(true, logger) || !Initialize(false, NULL)) {
        return -1;
    }
    for (n = 0; n < blocks; ++n) {
        for (k = 0; k < (int)sizeof block; ++k) {
            block[k] = (char)(n + k);
        }
        if (Write(block, (int)sizeof block) != (int)sizeof block ||
            Read2(received, (int)sizeof received, logger) != (int)sizeof received) {
            break;
        }
        for (k = 0; k < (int)sizeof block && received[k] == block[k]; ++k) {
        }
        if (k < (int)sizeof block) {
            break;
        }
        ++delivered;
    }
    Uninitialize(false);
    Uninitialize(true);
    return delivered;
}
