// The Reader's thread in its three modes: blocking TavRead2Ex (Read2 with a
// report and a time-out), polled Read, and Read driven by the notify event.
// What each call delivered comes from the library itself: TavRead2Ex's
// TavReadInfo, or for Read the change in TavGetStatus's totals; never from
// the text of a log line.
#ifndef TAVSTREAM_READER_H
#define TAVSTREAM_READER_H

#include <TavRingBuffer.h>

#include <string>
#include <vector>

#include "stream/Stream.h"

namespace Tavstream {

struct BufferedSample {
    double time;            // seconds since the stream started
    std::int64_t buffered;  // bytes written and not yet read
};

// The timeline's points and spans the Reader keeps at most: a stream of any
// length needs the same memory.
constexpr std::size_t MaxSamples = 4096;
constexpr std::size_t MaxSpans = 1024;

struct ReaderReport {
    std::int64_t dataBytes = 0;     // copied out of the ring
    std::int64_t silenceBytes = 0;  // zero bytes Read2 delivered instead of data
    std::int64_t skippedBytes = 0;  // overwritten before they were read
    // Silence a stop returned at a capture's end: no part of the stream, but
    // the library counts it (TavStatus::totalSilence).
    std::int64_t endSilenceBytes = 0;
    std::int64_t timeouts = 0;  // TavRead2Ex calls that timed out
    // Every byte of data equals the input at its place in the stream.
    bool dataIntact = true;
    std::int64_t firstMismatch = -1;  // stream offset, when not intact
    // The library no longer holds the notify event (it drops it at any
    // stop): Read went over to partial reads.
    bool notifyEventDropped = false;
    double seconds = 0.0;          // from the start to the last read
    std::int64_t outputBytes = 0;  // data and silence handed to the output
    // At most MaxSamples, evenly spread over the stream however long it is.
    std::vector<BufferedSample> samples;
    std::vector<Span> silenceSpans;
    std::vector<Span> overrunSpans;  // from the first overwritten byte to the skip
    std::vector<Span> stalls;        // --reader-stall, as they happened
    std::string failure;             // empty unless a read failed
};

// Reads until the stream position reaches the stream's length, which ends
// the stream: the Reader knows how much the Writer will write (a file's
// length from the start, a capture's once it has ended), and tells the
// Writer it is done (StreamShared::readerDone). Every byte it gets goes to
// shared.output at once; a write that fails ends the stream. `logger` goes with every
// call (the console with --log, else null). Expects the Reader role
// started; leaves it started. Runs on the Reader's thread.
ReaderReport RunReader(StreamShared& shared, Velmor::Capture::Internal::ILogger* logger);

}  // namespace Tavstream

#endif  // TAVSTREAM_READER_H
