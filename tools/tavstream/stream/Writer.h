// The Writer's thread for a file or the built-in signal: its bytes in
// blocks, then a clean stop. (A capture's Writer is the device's callback
// thread: DeviceWriter.h.)
#ifndef TAVSTREAM_WRITER_H
#define TAVSTREAM_WRITER_H

#include <string>
#include <vector>

#include "stream/Stream.h"

namespace Tavstream {

struct WriterReport {
    std::int64_t bytes = 0;
    double seconds = 0.0;      // from the start to the last Write
    std::vector<Span> pauses;  // --writer-pause, as they happened
    std::string failure;       // empty when every Write stored its block
};

// Reads `samples` a block at a time, keeps each in shared.bytes for the
// Reader's check and writes it; shared.bytes's length is final once the
// samples end (or at shared.bytes's limit). Expects the Writer role
// started; stops it (Uninitialize) before returning.
WriterReport RunWriter(StreamShared& shared, SampleSource& samples);

}  // namespace Tavstream

#endif  // TAVSTREAM_WRITER_H
