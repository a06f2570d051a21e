/*
 * Turns the command line into an Options value and builds the help text. ParseOptions walks the
 * arguments once, converting each value through a strict parser that throws BadInput, and only
 * then checks the options against each other, since they may come in any order. Faults leave it
 * sorted by stream time. Whether a fault lies within the stream depends on the stream's length and
 * byte rate, so RefuseFaultsPastTheEnd is a separate step for a caller that knows both.
 */
#include "Options.h"

#include <TavRingBuffer.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "BadInput.h"

namespace Tavstream {

namespace {

// One hour. Like the rate and channel limits below, it fits an int, so the casts from long further
// down lose nothing.
constexpr int MaxFaultMilliseconds = 3600 * 1000;
// An hour of the built-in signal; a day of capture, which stops earlier at
// the size limit anyway.
constexpr double MaxDurationSeconds = 86400.0;
constexpr long MaxRate = 768000;
constexpr long MaxChannels = 256;

// The built-in signal's sample rate (audio/TestSignal.cpp).
constexpr double SignalRate = 16000.0;

// Decimal digits, with one '.' where a fraction may be given: strtol and
// strtod take signs, spaces, "0x10", "1e3", "inf" and "nan" as well, which
// no value here means.
bool IsDecimal(const std::string& text, bool fraction) {
    // At least one digit is required, so an empty text and a lone '.' are both refused.
    bool digit = false;
    bool point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && fraction && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// Both limits are inclusive. The text must pass IsDecimal as well as strtol, so '-5', ' 5' and
// '0x10' are refused whatever strtol makes of them.
long ParseInteger(const std::string& option, const std::string& text, long low, long high) {
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // refuse a good value.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (!IsDecimal(text, false) || *end != '\0' || errno == ERANGE || value < low || value > high) {
        throw BadInput("bad value for " + option + ": '" + text +
                       "' (expected a whole number from " + std::to_string(low) + " to " +
                       std::to_string(high) + ")");
    }
    return value;
}

// The fractional twin of ParseInteger, with inclusive limits too. The message prints the limits as
// whole numbers, so a caller should pass limits without a fraction.
double ParseSeconds(const std::string& option, const std::string& text, double low, double high) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod follows the C locale's decimal sign: under one that uses a comma it would stop at the
    // '.', and the *end test would refuse '2.5'.
    if (!IsDecimal(text, true) || *end != '\0' || errno == ERANGE || !std::isfinite(value) ||
        value < low || value > high) {
        throw BadInput("bad value for " + option + ": '" + text +
                       "' (expected decimal seconds from " + std::to_string(static_cast<int>(low)) +
                       " to " + std::to_string(static_cast<int>(high)) + ")");
    }
    return value;
}

// MS@SECONDS, e.g. 300@2.5: stop for 300 ms once 2.5 s of audio has passed.
Fault ParseFault(const std::string& option, const std::string& text) {
    const auto at = text.find('@');
    if (at == std::string::npos) {
        throw BadInput("bad value for " + option + ": '" + text + "' (expected MS@SECONDS)");
    }
    Fault fault;
    // The pause starts at 1 ms, so '0@2' is refused, while a position of 0 seconds is allowed and
    // means the start of the stream.
    fault.milliseconds =
        static_cast<int>(ParseInteger(option, text.substr(0, at), 1, MaxFaultMilliseconds));
    // The upper limit is only a coarse one; RefuseFaultsPastTheEnd compares the position with the
    // real length.
    fault.atSeconds = ParseSeconds(option, text.substr(at + 1), 0.0, 1.0e6);
    return fault;
}

ReaderMode ParseReaderMode(const std::string& text) {
    if (text == "read2") {
        return ReaderMode::Read2;
    }
    if (text == "read") {
        return ReaderMode::Read;
    }
    if (text == "event") {
        return ReaderMode::Event;
    }
    throw BadInput("bad value for --reader: '" + text + "' (expected read2, read or event)");
}

CaptureSample ParseCaptureSample(const std::string& text) {
    // Matching against CaptureSampleName keeps the accepted words and the printed ones the same. A
    // new sample format has to be added both to this list and to that switch.
    for (CaptureSample sample : {CaptureSample::Int16, CaptureSample::Int24, CaptureSample::Int32,
                                 CaptureSample::Float32}) {
        if (text == CaptureSampleName(sample)) {
            return sample;
        }
    }
    throw BadInput("bad value for --sample-format: '" + text +
                   "' (expected int16, int24, int32 or float32)");
}

// A value may follow --capture: the word after it, unless that is an option.
bool TakesDeviceName(int i, int argc, char** argv) { return i + 1 < argc && argv[i + 1][0] != '-'; }

// What only goes with a file or the signal, or only with --capture.
void RefuseMismatches(const Options& options, bool inputGiven) {
    // Reader stalls are absent from these checks because they act on the Reader, which a capture
    // has as well.
    if (options.capture) {
        if (inputGiven) {
            throw BadInput("--capture records from a device: it takes no INPUT file ('" +
                           options.input + "')");
        }
        if (!options.writerPauses.empty()) {
            throw BadInput(
                "--writer-pause applies to a file or the built-in signal, not to "
                "--capture (a device does not pause)");
        }
        if (options.realtime) {
            throw BadInput(
                "--realtime applies to a file or the built-in signal, not to "
                "--capture (a device delivers in real time)");
        }
        // The checks below are for a file or the built-in signal and would wrongly refuse a
        // capture's own format options and duration.
        return;
    }
    if (options.deviceFormatGiven) {
        throw BadInput("--rate, --channels and --sample-format apply to --capture only");
    }
    if (inputGiven && options.durationGiven) {
        throw BadInput(
            "--duration applies to the built-in signal and to --capture, not to an input file");
    }
}

// A stream of no frames would be called byte-exact while it holds nothing.
void RefuseDurationBelowOneFrame(const Options& options) {
    // At 16000 Hz a frame lasts 0.0000625 s: 0.00005 s gives 0.8 of a frame and is refused, 0.0001
    // s gives 1.6 and passes.
    const double rate = options.capture ? options.rate : SignalRate;
    if (options.durationGiven && options.duration * rate < 1.0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "bad value for --duration: %g s is shorter than one frame at %g Hz "
                      "(%.6f s)",
                      options.duration, rate, 1.0 / rate);
        throw BadInput(text);
    }
}

void SortByTime(std::vector<Fault>& faults) {
    // The sort is stable, so faults set for the same moment keep their command-line order.
    std::stable_sort(faults.begin(), faults.end(),
                     [](const Fault& a, const Fault& b) { return a.atSeconds < b.atSeconds; });
}

}  // namespace

// These words are the ones ParseReaderMode accepts; the two lists are kept in step by hand.
const char* ReaderModeName(ReaderMode mode) {
    switch (mode) {
        case ReaderMode::Read:
            return "read";
        case ReaderMode::Event:
            return "event";
        case ReaderMode::Read2:
        default:
            return "read2";
    }
}

const char* CaptureSampleName(CaptureSample sample) {
    switch (sample) {
        case CaptureSample::Int24:
            return "int24";
        case CaptureSample::Int32:
            return "int32";
        case CaptureSample::Float32:
            return "float32";
        case CaptureSample::Int16:
        default:
            return "int16";
    }
}

// Index 0 is the program name and is skipped. Where an option that holds a single value is
// repeated, the last one wins; the two fault options collect every occurrence instead.
Options ParseOptions(int argc, char** argv) {
    Options options;
    // Kept apart from options.input because an empty argument also counts as INPUT, and an empty
    // string there otherwise means that none was given.
    bool inputGiven = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone '-' is an INPUT, not an option, and after '--' even a name that starts with a
        // dash is one.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg == "-") {
            if (inputGiven) {
                throw BadInput("more than one input file: '" + options.input + "' and '" + arg +
                               "'");
            }
            options.input = arg;
            inputGiven = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        // Both "--block 640" and "--block=640".
        std::string value;
        bool hasInlineValue = false;
        const auto equals = arg.find('=');
        // Only long options are split at '=': '-o=x' stays whole and ends up as an unknown option.
        // The split is at the first '=', so a value may contain more of them.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            hasInlineValue = true;
        }
        // Returns the inline value or consumes the next argument. It moves the loop's own index:
        // for '--block 640' at i = 1 it returns argv[2] and leaves i at 2, so the loop does not
        // see 640 as an INPUT. A branch must therefore call it once at most. The next word is
        // taken even if it starts with a dash, which lets '-o -' work.
        auto takeValue = [&]() -> std::string {
            if (hasInlineValue) {
                return value;
            }
            if (i + 1 >= argc) {
                throw BadInput("missing value for " + arg);
            }
            return argv[++i];
        };
        // Called by the options that are plain switches, so that '--log=1' is an error instead of
        // having its value dropped.
        auto noValue = [&]() {
            if (hasInlineValue) {
                throw BadInput(arg + " takes no value");
            }
        };

        if (arg == "--help" || arg == "-h") {
            noValue();
            options.help = true;
        } else if (arg == "--reader") {
            options.reader = ParseReaderMode(takeValue());
        } else if (arg == "--block") {
            // A block can be no larger than the ring buffer. Whether it is a whole number of
            // frames is not tested here, as the stream's format is not known yet.
            options.block = static_cast<int>(
                ParseInteger(arg, takeValue(), 1, Velmor::Capture::Internal::RingBufferCapacity));
            // Recorded so that a given 640 can be told from the default 640.
            options.blockGiven = true;
        } else if (arg == "--realtime") {
            noValue();
            options.realtime = true;
        } else if (arg == "--output" || arg == "-o") {
            options.output = takeValue();
            if (options.output.empty()) {
                throw BadInput("bad value for --output: an empty path");
            }
        } else if (arg == "--duration") {
            options.duration = ParseSeconds(arg, takeValue(), 0.0, MaxDurationSeconds);
            // ParseSeconds accepts its lower limit, so zero has to be refused separately.
            if (options.duration <= 0.0) {
                throw BadInput("bad value for --duration: it must be more than 0 seconds");
            }
            options.durationGiven = true;
        } else if (arg == "--capture") {
            options.capture = true;
            // The device name is optional, so the next word is taken only when it does not start
            // with a dash: in '--capture --log' the default device is used. A name that does start
            // with one can be given as '--capture=NAME'.
            if (hasInlineValue || TakesDeviceName(i, argc, argv)) {
                options.captureDevice = takeValue();
                if (options.captureDevice.empty()) {
                    throw BadInput("bad value for --capture: an empty device name");
                }
            }
        } else if (arg == "--list-devices") {
            noValue();
            options.listDevices = true;
        } else if (arg == "--rate") {
            options.rate = static_cast<int>(ParseInteger(arg, takeValue(), 1000, MaxRate));
            // Set even when the value equals the default, so '--rate 16000' without --capture is
            // refused too.
            options.deviceFormatGiven = true;
        } else if (arg == "--channels") {
            options.channels = static_cast<int>(ParseInteger(arg, takeValue(), 1, MaxChannels));
            options.deviceFormatGiven = true;
        } else if (arg == "--sample-format") {
            options.sample = ParseCaptureSample(takeValue());
            options.deviceFormatGiven = true;
        } else if (arg == "--writer-pause") {
            options.writerPauses.push_back(ParseFault(arg, takeValue()));
        } else if (arg == "--reader-stall") {
            options.readerStalls.push_back(ParseFault(arg, takeValue()));
        } else if (arg == "--log") {
            noValue();
            options.log = true;
        } else if (arg == "--timeline") {
            options.timeline = takeValue();
            if (options.timeline.empty()) {
                throw BadInput("bad value for --timeline: an empty path");
            }
        } else {
            throw BadInput("unknown option '" + arg + "' (see --help)");
        }
    }
    // These checks need the final state of all options: '--rate 8000 --capture' is valid although
    // --rate comes first.
    RefuseMismatches(options, inputGiven);
    RefuseDurationBelowOneFrame(options);
    SortByTime(options.writerPauses);
    SortByTime(options.readerStalls);
    return options;
}

// Positions are compared in bytes: a stream of 320000 bytes at 32000 bytes per second lasts 10 s,
// so a fault at 9.9 s (316800) passes and one at 10 s (320000) is refused.
void RefuseFaultsPastTheEnd(const Options& options, double streamBytes, double bytesPerSecond) {
    // The option name is a parameter so that one check serves both lists and the message still
    // names the option at fault.
    auto check = [&](const char* option, const std::vector<Fault>& faults) {
        for (const Fault& fault : faults) {
            // The Writer and the Reader look for a fault only while bytes
            // remain: one at the very end is past it too.
            if (fault.atSeconds * bytesPerSecond >= streamBytes) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "bad value for %s: %d@%g is past the end of the stream (%.3f s "
                              "of audio)",
                              option, fault.milliseconds, fault.atSeconds,
                              streamBytes / bytesPerSecond);
                throw BadInput(text);
            }
        }
    };
    check("--writer-pause", options.writerPauses);
    check("--reader-stall", options.readerStalls);
}

// The three pieces must be non-null strings. An empty capture piece is what marks a build without
// capture, and it leaves out each passage about it.
std::string UsageText(const UsagePieces& pieces) {
    std::string text = R"(usage: tavstream [options] [INPUT]
)";
    if (pieces.capture[0] != '\0') {
        text += R"(       tavstream --capture [DEVICE] [options]
       tavstream --list-devices
)";
    }
    text += R"(
Streams audio through the BexoTavRingBuffer library: a Writer thread writes
INPUT ()";
    text += pieces.input;
    text += R"() in blocks, a Reader thread reads it back and writes OUTPUT
in the same sample format. With no INPUT, a built-in test signal is
streamed: a tone sweep, 16 kHz, 16-bit, mono, 10 s.
)";
    if (pieces.capture[0] != '\0') {
        text += R"(With --capture, the Writer is an audio input device's callback thread,
which writes each buffer the device delivers.
)";
    }
    text += R"(
options:
  --reader MODE        read2 (blocking TavRead2Ex: Read2 with a report and a
                       time-out; the default), read (non-blocking Read,
                       polled) or event (Initialize2 with a notify event,
                       waited on between Reads)
  --block BYTES        bytes per Write and per Read (default 640 = 20 ms of the
                       built-in signal; 20 ms of a capture); whole frames
  --realtime           pace the Writer at the stream's byte rate; without it,
                       the Writer writes as fast as it can but waits rather
                       than overwrite bytes the Reader has not read yet
  --output FILE        where the Reader's audio goes (default tavstream.wav);
)";
    // Inserted between two option entries, so the piece has to bring its own indentation and final
    // line break, or --duration would run on in the same line.
    text += pieces.output;
    text += "  --duration SECONDS   length of the built-in signal (default 10)";
    // The --duration entry is left open above and ends here, either with the capture clause or
    // with just a line break.
    text += pieces.capture[0] != '\0'
                ? ",\n                       or of a capture, in frames the device delivered\n"
                : "\n";
    text += R"(  --writer-pause MS@SECONDS
                       once SECONDS of audio is written, the Writer stops
                       (Uninitialize), sleeps MS, and starts again; the Reader
                       meanwhile gets silence from Read2. May be repeated.
  --reader-stall MS@SECONDS
                       once SECONDS of audio is read, the Reader sleeps MS. The
                       Writer is then never held back: past 180 s of lag the
                       oldest bytes are overwritten and the Reader skips them.
                       May be repeated.
  --log                every line the library logs goes to stderr
  --timeline FILE.svg  chart of the buffered byte count over time, with the
                       silence and overrun spans marked
  --help               this text
)";
    // Whole option entries, or nothing; the text that follows starts with a blank line of its own
    // either way.
    text += pieces.capture;
    text += R"(
INPUT may be - for standard input (a pipe or a redirected file), and OUTPUT
- for standard output (a WAV file; the summary then goes to stderr). An
OUTPUT that is a symbolic link is written through: its target is replaced.

exit codes: 0 done (and byte-exact when no fault was asked), 1 the output
differs from the input or the library failed, 2 bad input (refused before
anything streams; an --output or --timeline that is the input, or both the
same file, is bad input), 130 or 143 interrupted by SIGINT or SIGTERM (no
file is left behind)";
    // Finishes the sentence on exit codes left open above, so both branches must start with the
    // closing parenthesis.
    text += pieces.capture[0] != '\0' ? R"(; a capture they end instead, and its file is
written).
)"
                                      : R"().
)";
    return text;
}

}  // namespace Tavstream
