// The process's one ring, for the exports.
#ifndef BEXO_TAV_INSTANCE_H
#define BEXO_TAV_INSTANCE_H

#include <TavRingBuffer.h>

namespace Velmor::Capture::Internal {

// The object Instance returns, built on first use, for the library's own
// callers: they reach it as the TavRingBuffer it is, with no virtual call.
TavRingBuffer& TheRing();

// The object Instance built, or null while no call has built it yet. Never
// builds it.
TavRingBuffer* BuiltInstance();

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_INSTANCE_H
