// The report printed on stdout at the end of a run, and the verdict that
// decides the exit code.
#ifndef TAVSTREAM_SUMMARY_H
#define TAVSTREAM_SUMMARY_H

#include <string>

#include "Audio.h"
#include "Options.h"
#include "Reader.h"
#include "Writer.h"

namespace Tavstream {

struct RunFacts {
    const Audio& input;
    const Options& options;
    int block;
    bool writerHeldBack;
    const WriterReport& writer;
    const ReaderReport& reader;
};

// True when the stream is sound: the output equals the input byte for byte
// when no fault happened, and every byte of data is in its place when one
// did.
bool StreamIsSound(const RunFacts& facts);

// Prints the summary; the verdict line says what StreamIsSound decided.
void PrintSummary(const RunFacts& facts);

}  // namespace Tavstream

#endif  // TAVSTREAM_SUMMARY_H
