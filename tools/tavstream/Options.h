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

// What --sample-format asks of a capture device.
enum class CaptureSample { Int16, Int24, Int32, Float32 };

const char* CaptureSampleName(CaptureSample sample);

struct Options {
    std::string input;  // empty: the built-in test signal, or a capture
    // The built-in signal's length, or where a capture ends.
    double duration = 10.0;
    bool durationGiven = false;
    bool capture = false;
    std::string captureDevice;  // empty: the default input device
    bool listDevices = false;
    int rate = 16000;
    int channels = 1;
    CaptureSample sample = CaptureSample::Int16;
    bool deviceFormatGiven = false;  // --rate, --channels or --sample-format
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

// What --help says that differs between the builds: what INPUT and OUTPUT
// may be, and the capture options (empty where there is no capture).
struct UsagePieces {
    const char* input;
    const char* output;
    const char* capture;
};
std::string UsageText(const UsagePieces& pieces);

}  // namespace Tavstream

#endif  // TAVSTREAM_OPTIONS_H
