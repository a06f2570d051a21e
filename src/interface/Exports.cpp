// The plain exports. Each forwards to the one object through the virtual
// table of IRingBuffer, and adds no locking of its own.
#include <TavRingBuffer.h>

using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::TavRingBuffer;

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

}  // extern "C"
