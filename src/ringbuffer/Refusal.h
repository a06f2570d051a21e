// Why the calling thread's last ring call moved nothing (TavGetLastRefusal).
// Thread-local, as errno is: the Writer's refusals never show on the Reader's
// thread, and a second Reader thread's (beyond the contract) never on the
// first's.
#ifndef BEXO_TAV_REFUSAL_H
#define BEXO_TAV_REFUSAL_H

#include <TavRingBuffer.h>

#include <cstdint>

namespace Velmor::Capture::Internal {

// Called only on the paths that move nothing, after their message, so that a
// call made from inside that message (the lock is recursive) cannot leave its
// own code behind: the call that returns last is the one the thread asks
// about. A call that moves data records nothing, so that the hot path pays
// nothing for it; out of line, so that the thread-local access stays here.
void RecordRefusal(std::int32_t refusal);

// The calling thread's last recorded code; TAV_REFUSAL_NONE on a thread that
// never had one.
std::int32_t LastRefusal();

// The library's message for a TAV_REFUSAL_* code, the same text it logs; ""
// for TAV_REFUSAL_NONE and for any other value. Never null.
const wchar_t* RefusalMessage(std::int32_t refusal);

// A transfer's refusal: records the code and returns the count moved, 0.
inline int Refused(std::int32_t refusal) {
    RecordRefusal(refusal);
    return 0;
}

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_REFUSAL_H
