#include "Refusal.h"

namespace Velmor::Capture::Internal {

namespace {

// Constant-initialized: no guard and no constructor per thread, which the
// emulated TLS of mingw-w64 (a DLL loaded by LoadLibrary) and the dynamic TLS
// of a dlopened shared library both handle without help.
thread_local std::int32_t lastRefusal = TAV_REFUSAL_NONE;

}  // namespace

void RecordRefusal(std::int32_t refusal) { lastRefusal = refusal; }

std::int32_t LastRefusal() { return lastRefusal; }

const wchar_t* RefusalMessage(std::int32_t refusal) {
    switch (refusal) {
        case TAV_REFUSAL_DATA:
            return L"Invalid argument (data).";
        case TAV_REFUSAL_BYTES:
            return L"Invalid argument (bytes).";
        case TAV_REFUSAL_INFO:
            return L"Invalid argument (info).";
        case TAV_REFUSAL_READER_NOT_STARTED:
            return L"TavRingBuffer not initialized by Reader.";
        case TAV_REFUSAL_NOT_INITIALIZED:
            return L"TavRingBuffer not initialized at all.";
        case TAV_REFUSAL_WRITER_NOT_STARTED:
            return L"TavRingBuffer not initialized by Writer.";
        case TAV_REFUSAL_OUT_OF_MEMORY:
            return L"Out of memory.";
        case TAV_REFUSAL_COPY_FAILED:
            return L"memcpy_s failed.";
        case TAV_REFUSAL_TOO_MANY_WAITERS:
            return L"Too many calls waiting in Read2.";
        case TAV_REFUSAL_WAIT_FAILED:
            return L"WaitForSingleObjects failed.";
        case TAV_REFUSAL_STATUS:
            // TavGetStatus logs nothing: the one text here that no logger hears.
            return L"Invalid argument (status).";
        default:
            return L"";
    }
}

}  // namespace Velmor::Capture::Internal
