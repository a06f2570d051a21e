// The command line of tavstream.
#ifndef TAVSTREAM_OPTIONS_H
#define TAVSTREAM_OPTIONS_H

#include <string>
#include <vector>

namespace Tavstream {

enum class ReaderMode { Read2, Read, Event };

const char* ReaderModeName(ReaderMode mode);

// A fault injected at a point of the stream: after `atSeconds` of audio has
// passed the side concerned, it stops for `milliseconds` of wall time. Stream
// time rather than wall time, so that a fault lands on the same byte whether
// or not the Writer is paced.
struct Fault {
    int milliseconds;
    double atSeconds;
};

struct Options {
    std::string input;  // empty: the built-in test signal
    double signalSeconds = 10.0;
    bool signalSecondsGiven = false;
    ReaderMode reader = ReaderMode::Read2;
    int block = 640;
    bool blockGiven = false;
    bool realtime = false;
    std::string output = "tavstream.wav";
    std::string timeline;  // empty: no chart
    std::vector<Fault> writerPauses;
    std::vector<Fault> readerStalls;
    bool log = false;
    bool help = false;

    bool FaultsAsked() const { return !writerPauses.empty() || !readerStalls.empty(); }
};

// Throws BadInput with one line that names the offending argument.
Options ParseOptions(int argc, char** argv);

// Throws BadInput when a fault is set where a stream of `streamBytes` at
// `bytesPerSecond` never gets to: it would never happen.
void RefuseFaultsPastTheEnd(const Options& options, double streamBytes, double bytesPerSecond);

const char* UsageText();

}  // namespace Tavstream

#endif  // TAVSTREAM_OPTIONS_H
