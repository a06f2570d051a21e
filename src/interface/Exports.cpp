// The plain exports. Each forwards to the one object, and adds no locking of
// its own. The six ring calls go through Instance and the virtual table of
// IRingBuffer, as a host holding the exported class would; the calls added
// since reach the object through TheRing, the library's own accessor.
#include <TavRingBuffer.h>

#include <cstring>

#include "../ringbuffer/Refusal.h"
#include "../ringbuffer/RingState.h"
#include "Instance.h"

using Velmor::Capture::Internal::BuiltInstance;
using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::LastRefusal;
using Velmor::Capture::Internal::RecordRefusal;
using Velmor::Capture::Internal::RefusalMessage;
using Velmor::Capture::Internal::RingState;
using Velmor::Capture::Internal::TavRingBuffer;
using Velmor::Capture::Internal::TheRing;

extern "C" {

bool Initialize(bool isReader, ILogger* logger) {
    return TavRingBuffer::Instance().Initialize(nullptr, isReader, logger);
}

bool Initialize2(void* notifyEvent, bool isReader, ILogger* logger) {
    return TavRingBuffer::Instance().Initialize(notifyEvent, isReader, logger);
}

void Uninitialize(bool isReader) { TavRingBuffer::Instance().Uninitialize(isReader); }

int Write(const char* data, int bytes) { return TavRingBuffer::Instance().Write(data, bytes); }

int Read(char* data, int bytes, ILogger* logger) {
    return TavRingBuffer::Instance().Read(data, bytes, logger);
}

int Read2(char* data, int bytes, ILogger* logger) {
    return TavRingBuffer::Instance().Read2(data, bytes, logger);
}

int TavGetStatus(TavStatus* status) {
    if (status == nullptr || status->structSize < sizeof(TavStatus)) {
        RecordRefusal(TAV_REFUSAL_STATUS);
        return 0;
    }
    TavStatus snapshot;
    if (TavRingBuffer* ring = BuiltInstance()) {
        RingState::Snapshot(*ring, snapshot);
    } else {
        // Not built yet: nothing has happened, and asking builds nothing.
        std::memset(&snapshot, 0, sizeof snapshot);
        snapshot.structSize = sizeof snapshot;
    }
    std::memcpy(status, &snapshot, sizeof snapshot);
    return 1;
}

int TavRead2Ex(char* data, int bytes, int timeoutMs, TavReadInfo* info, ILogger* logger) {
    return RingState::Read2(TheRing(), data, bytes, timeoutMs, info, logger);
}

int32_t TavGetLastRefusal(void) { return LastRefusal(); }

const wchar_t* TavGetRefusalMessage(int32_t refusal) { return RefusalMessage(refusal); }

}  // extern "C"
