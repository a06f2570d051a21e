// tavstream: streams audio through the ring buffer from a Writer thread to a
// Reader thread, as a capture application does, and reports what arrived.
#include <TavRingBuffer.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "Audio.h"
#include "AudioOutput.h"
#include "BadInput.h"
#include "ConsoleLogger.h"
#include "HostPlatform.h"
#include "Options.h"
#include "PathClash.h"
#include "Progress.h"
#include "Reader.h"
#include "Stream.h"
#include "Summary.h"
#include "Timeline.h"
#include "Writer.h"

namespace Tavstream {

namespace {

constexpr int DefaultBlock = 640;

// Blocks of whole frames, so that silence and skips never split a sample.
int BlockFor(const Options& options, const StreamFormat& format) {
    const int frame = format.FrameBytes();
    if (options.blockGiven) {
        if (options.block % frame != 0) {
            throw BadInput("bad value for --block: " + std::to_string(options.block) +
                           " is not a whole number of " + std::to_string(frame) + "-byte frames");
        }
        return options.block;
    }
    return DefaultBlock >= frame ? DefaultBlock - DefaultBlock % frame : frame;
}

std::string TimelineTitle(const Options& options, int block) {
    return std::string("tavstream: ") + ReaderModeName(options.reader) + " Reader, " +
           std::to_string(block) + "-byte blocks, " + (options.realtime ? "real-time" : "fast") +
           " Writer";
}

// A SIGINT or SIGTERM: the run ends with no file written.
struct Interrupted {
    int signal;
};

constexpr auto StopDeadline = std::chrono::seconds(2);

void ThrowIfInterrupted() {
    if (const int signal = InterruptSignal(); signal != 0) {
        throw Interrupted{signal};
    }
}

void PrintInterrupted(int signal) {
    std::fprintf(stderr, "tavstream: interrupted by %s; no file written\n",
                 signal == SIGTERM ? "SIGTERM" : "SIGINT");
}

int Run(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    // Before the input is read or any file is made.
    RefuseClashingPaths(options);
    WatchInterrupts();

    const Audio input = options.input.empty() ? MakeTestSignal(options.signalSeconds)
                                              : LoadAudioFile(options.input);
    RefuseFaultsPastTheEnd(options, static_cast<double>(input.bytes.size()),
                           input.format.BytesPerSecond());
    const int block = BlockFor(options, input.format);
    AudioOutput output(options.output, input.format);
    std::unique_ptr<TimelineFile> timeline;
    if (!options.timeline.empty()) {
        timeline = std::make_unique<TimelineFile>(options.timeline);
    }
    ThrowIfInterrupted();
    // Only now: a run refused above says one thing, its reason.
    if (!input.truncation.empty()) {
        std::fprintf(stderr, "tavstream: warning: %s\n", input.truncation.c_str());
    }

    ConsoleLogger console;
    Velmor::Capture::Internal::ILogger* logger = options.log ? &console : nullptr;
    StreamShared shared(input, options, block);
    // A stall is asked for to see the Writer lap the Reader.
    shared.writerHeldBack = options.readerStalls.empty();

    // The Reader starts first: it brings the logger, and its start discards
    // whatever an earlier stream left.
    bool started = false;
    if (options.reader == ReaderMode::Event) {
        shared.notifyEvent = CreateNotifyEvent();
        if (shared.notifyEvent == nullptr) {
            std::fprintf(stderr, "tavstream: cannot create the notify event\n");
            return 1;
        }
        started = Initialize2(shared.notifyEvent, true, logger);
    } else {
        started = Initialize(true, logger);
    }
    if (!started || !Initialize(false, nullptr)) {
        std::fprintf(stderr, "tavstream: the library cannot allocate its storage\n");
        return 1;
    }

    shared.start = Clock::now();
    WriterReport writerReport;
    ReaderReport readerReport;
    std::thread writer([&] {
        writerReport = RunWriter(shared);
        shared.writerDone.store(true);
    });
    std::thread reader([&] { readerReport = RunReader(shared, logger); });

    ProgressBar progress(!options.log && StderrIsTerminal());
    for (int tick = 0; !shared.readerDone.load(); ++tick) {
        if (InterruptSignal() != 0) {
            shared.stopRequested.store(true);
            break;
        }
        if (tick % 5 == 0) {
            progress.Draw(shared);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (shared.Stopping()) {
        // Both sides look at the flag at least every 10 ms, but a Read2
        // with no Writer sleeps out the silence it returns (a block's worth
        // at 32 bytes per millisecond): a large block must not hold the
        // interrupt up.
        const auto deadline = Clock::now() + StopDeadline;
        while (!(shared.readerDone.load() && shared.writerDone.load()) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!(shared.readerDone.load() && shared.writerDone.load())) {
            progress.Clear();
            output.Discard();
            if (timeline) {
                timeline->Discard();
            }
            PrintInterrupted(InterruptSignal());
            std::fflush(stderr);
            std::_Exit(128 + InterruptSignal());
        }
    }
    reader.join();
    writer.join();
    progress.Clear();
    Uninitialize(true);
    if (shared.notifyEvent != nullptr) {
        DestroyNotifyEvent(shared.notifyEvent);
    }
    ThrowIfInterrupted();

    const RunFacts facts{input, options, block, shared.writerHeldBack, writerReport, readerReport};
    const bool completed = writerReport.failure.empty() && readerReport.failure.empty();
    // An output cut short by a failure is not kept.
    if (completed) {
        output.Write(readerReport.output);
    }
    if (timeline) {
        timeline->Write(TimelineTitle(options, block), readerReport, writerReport);
    }
    // The last point an interrupt is honoured: once the files are renamed
    // into place the run is complete.
    ThrowIfInterrupted();
    if (completed) {
        output.Commit();
    }
    if (timeline) {
        timeline->Commit();
    }
    PrintSummary(facts);
    return StreamIsSound(facts) ? 0 : 1;
}

}  // namespace

}  // namespace Tavstream

int main(int argc, char** argv) {
    try {
        return Tavstream::Run(argc, argv);
    } catch (const Tavstream::Interrupted& interrupt) {
        Tavstream::PrintInterrupted(interrupt.signal);
        return 128 + interrupt.signal;
    } catch (const Tavstream::BadInput& error) {
        std::fprintf(stderr, "tavstream: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavstream: error: %s\n", error.what());
        return 1;
    }
}
