/*
 * Turns the facts gathered in one run into a printed report and a yes or no answer. The Writer's
 * and the Reader's own figures are checked against the change in the library's totals, and that
 * check feeds the totals line, the verdict and StreamIsSound. PrintSummary writes its lines in a
 * fixed order with the verdict last, while StreamIsSound reduces much the same tests to a bool.
 * The facts are only read here, but the library's status from both before and after the stream
 * must be filled in first.
 */
#include "report/Summary.h"

#include <cstdio>

namespace Tavstream {

namespace {

// Looks at faults that took place, not at those asked for: one that was requested but never
// happened excuses no silence or skipped bytes.
bool FaultsHappened(const RunFacts& facts) {
    return !facts.writer.pauses.empty() || !facts.reader.stalls.empty();
}

std::int64_t InputBytes(const RunFacts& facts) { return facts.streamBytes; }

// What the Reader's bytes are compared with.
const char* Reference(const RunFacts& facts) {
    return facts.capture != nullptr ? "what the device delivered" : "the input";
}

// Intact data alone isn't enough: a stream that stopped early is intact as far as it goes, so the
// byte count must match too. Silence that ended the last wait is kept in endSilenceBytes and
// doesn't count against exactness.
bool ByteExact(const RunFacts& facts) {
    return facts.reader.dataIntact && facts.reader.silenceBytes == 0 &&
           facts.reader.skippedBytes == 0 && facts.reader.dataBytes == InputBytes(facts);
}

std::string ReaderDescription(const RunFacts& facts) {
    switch (facts.options.reader) {
        case ReaderMode::Read:
            return "read: non-blocking Read, polled every 1 ms when empty";
        case ReaderMode::Event:
            return "event: Read with a notify event (Initialize2), waited on between Reads";
        case ReaderMode::Read2:
        default: {
            std::string text = "read2: blocking TavRead2Ex (Read2 that reports what it delivered)";
            if (facts.reader.timeouts > 0) {
                text += "; " + std::to_string(facts.reader.timeouts) + " waits timed out";
            }
            return text;
        }
    }
}

// What the library counted over the run: its totals' change from the
// start of the stream to its end.
struct LibraryCounts {
    std::int64_t written;
    std::int64_t read;
    std::int64_t silence;
    std::int64_t skipped;
    std::int64_t discarded;
    std::int64_t truncated;
};

// Subtracting the earlier snapshot leaves out whatever the library had counted before this stream:
// totals of 500 before and 1140 after give 640.
LibraryCounts Counted(const RunFacts& facts) {
    const TavStatus& before = facts.libraryBefore;
    const TavStatus& after = facts.libraryAfter;
    return {
        after.totalWritten - before.totalWritten,     after.totalRead - before.totalRead,
        after.totalSilence - before.totalSilence,     after.totalSkipped - before.totalSkipped,
        after.totalDiscarded - before.totalDiscarded, after.totalTruncated - before.totalTruncated};
}

// Where the library's totals and tavstream's own figures differ; empty when
// they agree. The Writer's Write calls and the Reader's calls are the only
// ones in the process, so each total is exactly one of tavstream's figures.
std::string Disagreement(const RunFacts& facts) {
    const LibraryCounts counted = Counted(facts);
    const ReaderReport& reader = facts.reader;
    std::string text;
    // Adds one clause for each pair that differs, separated by semicolons, for example "written
    // 640 by the library, 320 by the Writer". Callers treat an empty text as agreement, so nothing
    // may be added for equal figures.
    const auto compare = [&text](const char* what, std::int64_t library, std::int64_t own,
                                 const char* whose) {
        if (library != own) {
            text += (text.empty() ? "" : "; ") + std::string(what) + " " + std::to_string(library) +
                    " by the library, " + std::to_string(own) + " " + whose;
        }
    };
    compare("written", counted.written, facts.writer.bytes, "by the Writer");
    compare("read", counted.read, reader.dataBytes, "by the Reader");
    // The library's silence total includes the silence that ended the last wait, which the Reader
    // reports apart from the stream's own. Without adding it back, such a run would be reported as
    // a disagreement.
    compare("silence", counted.silence, reader.silenceBytes + reader.endSilenceBytes,
            "by the Reader");
    compare("skipped", counted.skipped, reader.skippedBytes, "by the Reader");
    // No figure of tavstream's stands against these two, so a single discarded or truncated byte
    // makes the run fail.
    compare("discarded", counted.discarded, 0, "expected");
    compare("truncated", counted.truncated, 0, "expected");
    // The library's own balance: every byte it stored is accounted for once.
    const TavStatus& after = facts.libraryAfter;
    // Uses the absolute totals rather than their change, because buffered and pendingSkip describe
    // the ring as it stands now and may include bytes stored before the stream began. For example,
    // 1000 written balances with 700 read, 100 skipped, 0 discarded, 50 pending and 150 buffered.
    const std::int64_t accounted = after.totalRead + after.totalSkipped + after.totalDiscarded +
                                   after.pendingSkip + after.buffered;
    compare("total written", after.totalWritten, accounted,
            "read, skipped, discarded, pending or buffered");
    return text;
}

std::string LibraryTotals(const RunFacts& facts) {
    const LibraryCounts counted = Counted(facts);
    std::string text = "written " + std::to_string(counted.written) + ", read " +
                       std::to_string(counted.read) + ", silence " +
                       std::to_string(counted.silence);
    // Explains why the silence total here can exceed the "silence bytes" line of the summary,
    // which leaves this part out.
    if (facts.reader.endSilenceBytes > 0) {
        text += " (" + std::to_string(facts.reader.endSilenceBytes) +
                " of it ending the last wait: no part of the stream)";
    }
    text += ", skipped " + std::to_string(counted.skipped) + ", discarded " +
            std::to_string(counted.discarded) + ", truncated " + std::to_string(counted.truncated);
    const std::string disagreement = Disagreement(facts);
    return text + (disagreement.empty() ? " (TavGetStatus; they agree)"
                                        : " (TavGetStatus; they DISAGREE: " + disagreement + ")");
}

std::string WriterDescription(const RunFacts& facts) {
    std::string text = std::to_string(facts.block) + "-byte blocks, ";
    if (facts.capture != nullptr) {
        text += facts.capture->delivery;
    } else {
        text += facts.options.realtime ? "paced at the stream's byte rate" : "as fast as it can";
    }
    // Tells the reader of the report whether skipped bytes were possible at all: a Writer that is
    // held back waits for space instead of overwriting.
    text += facts.writerHeldBack ? ", never overwriting unread bytes"
                                 : ", free to overwrite unread bytes";
    return text;
}

std::string Faults(const RunFacts& facts) {
    if (!facts.options.FaultsAsked()) {
        return "none";
    }
    char text[160];
    // The fixed words take 47 characters and four 20-digit counts take 80, so the buffer holds any
    // values.
    std::snprintf(text, sizeof text, "%zu of %zu Writer pauses, %zu of %zu Reader stalls happened",
                  facts.writer.pauses.size(), facts.options.writerPauses.size(),
                  facts.reader.stalls.size(), facts.options.readerStalls.size());
    return text;
}

// The first matching case wins, so the order matters: a failure on either side outranks the
// figures it may have upset, and totals that disagree outrank any statement about the bytes, which
// would rest on those figures.
std::string Verdict(const RunFacts& facts) {
    const ReaderReport& reader = facts.reader;
    if (!facts.writer.failure.empty()) {
        return "FAILED: " + facts.writer.failure;
    }
    if (!reader.failure.empty()) {
        return "FAILED: " + reader.failure;
    }
    if (const std::string disagreement = Disagreement(facts); !disagreement.empty()) {
        return "FAILED: the library's totals disagree with tavstream's: " + disagreement;
    }
    if (!reader.dataIntact) {
        return "NOT in order: stream byte " + std::to_string(reader.firstMismatch) +
               " differs from " + Reference(facts);
    }
    // Nothing streamed is nothing compared.
    if (InputBytes(facts) == 0) {
        return facts.capture != nullptr
                   ? "NOTHING recorded: the device delivered no frame; the output holds none"
                   : "NOTHING streamed: the input holds no whole frame; the output holds none";
    }
    // Byte-exact only when every input byte is in the output.
    const std::int64_t dropped = facts.droppedInputBytes;
    // Empty when the input ended on a whole frame; the code below uses that as its test for a
    // partial one. With 3 bytes dropped it reads "the 3 bytes of the input's partial last frame".
    const std::string partial = dropped == 0 ? ""
                                             : "the " + std::to_string(dropped) +
                                                   (dropped == 1 ? " byte" : " bytes") +
                                                   " of the input's partial last frame";
    // A fault need not change the output: a Read Reader waits out a Writer
    // pause and gets every byte.
    if (ByteExact(facts)) {
        const std::string faults = FaultsHappened(facts) ? " (the faults cost no byte)" : "";
        // The dropped bytes were never part of streamBytes, so ByteExact can hold although the
        // output lacks them. This case has to be handled before the output is called equal to the
        // input.
        if (!partial.empty()) {
            return "not byte-exact: the output holds every whole frame of the input, byte for "
                   "byte" +
                   faults + "; " + partial + (dropped == 1 ? " is" : " are") + " not in it";
        }
        // The samples match but something about the header doesn't, so the claim is limited to the
        // samples.
        if (!facts.headerChanges.empty()) {
            return "samples byte-exact: the output's samples equal " +
                   std::string(Reference(facts)) + "'s byte for byte" + faults + "; " +
                   facts.headerChanges;
        }
        return std::string("byte-exact: the output equals ") + Reference(facts) + " byte for byte" +
               faults;
    }
    // Silence and skipped bytes are an accepted result once a fault has happened, so they are
    // listed here without being called a failure.
    if (FaultsHappened(facts)) {
        std::string changes;
        if (reader.silenceBytes > 0) {
            changes = std::to_string(reader.silenceBytes) + " bytes of silence added";
        }
        if (reader.skippedBytes > 0) {
            changes += (changes.empty() ? "" : ", ") + std::to_string(reader.skippedBytes) +
                       " bytes skipped";
        }
        if (!partial.empty()) {
            changes += ", " + partial + " not streamed";
        }
        return "every byte of data is in its place in the stream; not byte-exact: " + changes;
    }
    // No fault explains the difference here, and StreamIsSound returns false for the same facts.
    return "NOT byte-exact: the output has " + std::to_string(reader.silenceBytes) +
           " bytes of silence and lacks " + std::to_string(reader.skippedBytes) + " skipped bytes";
}

std::string Rate(double bytesPerSecond) {
    char text[32];
    // Units are decimal: 192000 gives "192.0 KB/s" and 1536000 gives "1.5 MB/s".
    if (bytesPerSecond >= 1e6) {
        std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.1f KB/s", bytesPerSecond / 1e3);
    }
    return text;
}

void PrintCapture(std::FILE* out, const CaptureReport& capture, const StreamFormat& format) {
    std::fprintf(out, "  device          %lld frames (%.3f s) in %lld buffers",
                 static_cast<long long>(capture.frames),
                 static_cast<double>(capture.frames) / format.sampleRate,
                 static_cast<long long>(capture.buffers));
    // Counts buffers that reported an overflow, not the frames lost.
    if (capture.overflowed == 0) {
        std::fprintf(out, "; no input overflow reported\n");
    } else {
        std::fprintf(out, "; %lld reported an input overflow (the device lost audio)\n",
                     static_cast<long long>(capture.overflowed));
    }
    std::fprintf(out, "  ended           %s\n", capture.ended.c_str());
}

}  // namespace

// Keep this in step with Verdict: the conditions in the first test are those for which it reports
// a failure, data out of order or an empty stream. A partial last frame left out of the stream
// doesn't make it unsound, though the verdict then says "not byte-exact".
bool StreamIsSound(const RunFacts& facts) {
    if (!facts.writer.failure.empty() || !facts.reader.failure.empty() ||
        !facts.reader.dataIntact || !Disagreement(facts).empty() || InputBytes(facts) == 0) {
        return false;
    }
    // With a fault, silence and skipped bytes are tolerated; without one, every streamed byte must
    // have arrived and nothing may have been added.
    return FaultsHappened(facts) || ByteExact(facts);
}

void PrintSummary(const RunFacts& facts) {
    const ReaderReport& reader = facts.reader;
    const double rate = facts.format.BytesPerSecond();
    const double audioSeconds = static_cast<double>(InputBytes(facts)) / rate;
    // A run too short to measure would otherwise divide by zero in the throughput line. The time
    // line still prints the measured value.
    const double readSeconds = reader.seconds > 0 ? reader.seconds : 1e-9;
    const double writeSeconds = facts.writer.seconds > 0 ? facts.writer.seconds : 1e-9;
    // Standard output may carry the audio itself.
    std::FILE* out = facts.options.output == "-" ? stderr : stdout;

    const std::string output =
        facts.options.output == "-" ? "standard output" : facts.options.output;
    std::fprintf(out, "tavstream: %s -> %s\n", facts.source.c_str(), output.c_str());
    std::fprintf(out, "  format          %s, %.0f bytes/s\n", facts.format.Describe().c_str(),
                 rate);
    if (facts.capture != nullptr) {
        PrintCapture(out, *facts.capture, facts.format);
    }
    std::fprintf(out, "  writer          %s\n", WriterDescription(facts).c_str());
    std::fprintf(out, "  reader          %s\n", ReaderDescription(facts).c_str());
    std::fprintf(out, "  bytes written   %lld (%.3f s of audio)\n",
                 static_cast<long long>(facts.writer.bytes),
                 static_cast<double>(facts.writer.bytes) / rate);
    std::fprintf(out, "  bytes read      %lld (data copied out of the ring)\n",
                 static_cast<long long>(reader.dataBytes));
    std::fprintf(out, "  silence bytes   %lld (zero bytes Read2 delivered instead of data)\n",
                 static_cast<long long>(reader.silenceBytes));
    std::fprintf(out, "  bytes skipped   %lld (overwritten before they were read)\n",
                 static_cast<long long>(reader.skippedBytes));
    std::fprintf(out, "  output bytes    %lld (bytes read + silence bytes)\n",
                 static_cast<long long>(reader.outputBytes));
    std::fprintf(out, "  library totals  %s\n", LibraryTotals(facts).c_str());
    std::fprintf(out, "  faults          %s\n", Faults(facts).c_str());
    // Only the event Reader waits on a notify event, so the note is limited to that mode.
    if (facts.options.reader == ReaderMode::Event && reader.notifyEventDropped) {
        std::fprintf(out,
                     "  notify event    dropped by the library at a stop; Read gave partial reads "
                     "from then on\n");
    }
    std::fprintf(out, "  time            %.3f s (%.3f s of audio)\n", reader.seconds, audioSeconds);
    // The real-time factor is seconds of audio read per second of running: 1920000 bytes at 192000
    // bytes/s are 10 s of audio, and reading them in 2 s prints 5.0x. The Reader and the Writer
    // are each measured over their own time.
    std::fprintf(out, "  throughput      read %s (%.1fx real time), write %s\n",
                 Rate(static_cast<double>(reader.dataBytes) / readSeconds).c_str(),
                 static_cast<double>(reader.dataBytes) / rate / readSeconds,
                 Rate(static_cast<double>(facts.writer.bytes) / writeSeconds).c_str());
    std::fprintf(out, "  verdict         %s\n", Verdict(facts).c_str());
}

}  // namespace Tavstream
