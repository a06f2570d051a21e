// The report printed on stdout (stderr when the audio goes to stdout) at the
// end of a run, and the verdict that decides the exit code.
#ifndef TAVSTREAM_SUMMARY_H
#define TAVSTREAM_SUMMARY_H

#include <TavRingBuffer.h>

#include <string>

#include "Options.h"
#include "audio/Audio.h"
#include "capture/DeviceWriter.h"
#include "stream/Reader.h"
#include "stream/Writer.h"

namespace Tavstream {

struct RunFacts {
    const StreamFormat& format;
    const std::string& source;  // the input's name, or the signal's
    std::int64_t streamBytes;   // what the Writer was to write, all of it
    const Options& options;
    int block;
    bool writerHeldBack;
    const WriterReport& writer;
    const ReaderReport& reader;
    const CaptureReport* capture;  // null unless the Writer was a device
    // The library's own account (TavGetStatus) once both roles had started,
    // before anything streamed, and once the stream had ended.
    const TavStatus& libraryBefore;
    const TavStatus& libraryAfter;
    // Bytes of the input that no stream could carry: a partial last frame.
    std::int64_t droppedInputBytes = 0;
    // What the output's header says differently from the input's, though
    // the samples are the same (e.g. "the header now says 16 bits where the
    // input's said 12"); empty when nothing differs.
    std::string headerChanges;
};

// True when the stream is sound: it carried at least one frame; the output's
// samples equal the input's (or what the device delivered) byte for byte
// when no fault happened, and every byte of data is in its place when one
// did; and the library's own totals agree with what the Writer wrote and
// the Reader got.
bool StreamIsSound(const RunFacts& facts);

// Prints the summary; the verdict line says what StreamIsSound decided.
void PrintSummary(const RunFacts& facts);

}  // namespace Tavstream

#endif  // TAVSTREAM_SUMMARY_H
