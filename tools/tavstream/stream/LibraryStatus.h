// The library's own account of the ring (TavGetStatus), which the Reader and
// the summary take their figures from.
#ifndef TAVSTREAM_LIBRARY_STATUS_H
#define TAVSTREAM_LIBRARY_STATUS_H

#include <TavRingBuffer.h>

namespace Tavstream {

// A snapshot of the process's ring; all zeros before the ring exists.
inline TavStatus LibraryStatus() {
    TavStatus status{};
    status.structSize = sizeof status;
    // Only a null status or a short structSize is refused: neither happens.
    TavGetStatus(&status);
    return status;
}

}  // namespace Tavstream

#endif  // TAVSTREAM_LIBRARY_STATUS_H
