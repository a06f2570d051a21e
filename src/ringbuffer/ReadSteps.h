// Steps that Read and Read2 share. They run with the ring's lock held and
// work on its fields, passed in, so that they stay out of the exported class.
#ifndef BEXO_TAV_READ_STEPS_H
#define BEXO_TAV_READ_STEPS_H

#include <cstdint>

#include "../platform/Platform.h"
#include "LogTo.h"  // the messages of both go to the call's logger

namespace Velmor::Capture::Internal {

// A Reader lapped by the Writer skips to the oldest byte still held, the one
// at the write position. The comparison is 64-bit: the lag can exceed any int.
// Returns the count skipped.
inline std::int64_t RepairOverrun(std::int64_t size, int capacity, std::int64_t& readPosition) {
    const std::int64_t lag = size - readPosition;
    if (lag > static_cast<std::int64_t>(capacity)) {
        readPosition = size - capacity;
        return lag - capacity;
    }
    return 0;
}

// The unread bytes the storage still holds, without repairing: the lag, up
// to the capacity. The rest of the lag was overwritten.
inline std::int64_t HeldBytes(std::int64_t size, int capacity, std::int64_t readPosition) {
    const std::int64_t lag = size - readPosition;
    return lag < capacity ? lag : capacity;
}

// After RepairOverrun the lag lies between 0 and the capacity: it fits an int.
inline int Available(std::int64_t size, std::int64_t readPosition) {
    return static_cast<int>(size - readPosition);
}

// Copies bytesToRead bytes from the read position, in two pieces when the end
// of the storage lies within them. Does not advance the read position.
inline bool CopyOut(const char* buffer, int capacity, std::int64_t readPosition, char* data,
                    int bytesToRead) {
    const int offset = static_cast<int>(readPosition % capacity);
    if (bytesToRead > capacity - offset) {
        const int first = capacity - offset;
        const int rest = bytesToRead - first;
        return Platform::CopyBytes(data, first, buffer + offset, first) == 0 &&
               Platform::CopyBytes(data + first, rest, buffer, rest) == 0;
    }
    return Platform::CopyBytes(data, bytesToRead, buffer + offset, bytesToRead) == 0;
}

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_READ_STEPS_H
