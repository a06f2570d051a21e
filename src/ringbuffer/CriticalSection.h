// Scoped hold of the ring buffer's recursive lock, its enter and leave
// inline (RecursiveLock.h).
#ifndef BEXO_TAV_CRITICAL_SECTION_H
#define BEXO_TAV_CRITICAL_SECTION_H

#include "../platform/RecursiveLock.h"

namespace Velmor::Capture::Internal {

// Enters the lock on construction and leaves it on destruction, so that every
// way out of an operation releases it, an exception from a host's logger
// included. Leave() lets an operation release it early (Read2 does, before it
// sleeps or waits); the destructor then does nothing.
class CriticalSection {
public:
    explicit CriticalSection(Platform::RecursiveLock* section) : _section(section) {
        if (_section != nullptr) {
            Platform::EnterInline(_section);
        }
    }

    virtual ~CriticalSection() { Leave(); }

    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Leave() {
        if (_section != nullptr) {
            Platform::LeaveInline(_section);
            _section = nullptr;
        }
    }

private:
    Platform::RecursiveLock* _section;
};

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_CRITICAL_SECTION_H
