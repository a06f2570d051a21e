// tavstream: streams audio through the ring buffer from a Writer thread to a
// Reader thread, as a capture application does, and reports what arrived.
#include <TavRingBuffer.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "Audio.h"
#include "AudioOutput.h"
#include "BadInput.h"
#include "ConsoleLogger.h"
#include "HostPlatform.h"
#include "Options.h"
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

int Run(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    const Audio input = options.input.empty() ? MakeTestSignal(options.signalSeconds)
                                              : LoadAudioFile(options.input);
    const int block = BlockFor(options, input.format);
    AudioOutput output(options.output, input.format);
    std::unique_ptr<TimelineFile> timeline;
    if (!options.timeline.empty()) {
        timeline = std::make_unique<TimelineFile>(options.timeline);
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
    std::thread writer([&] { writerReport = RunWriter(shared); });
    std::thread reader([&] { readerReport = RunReader(shared, logger); });

    ProgressBar progress(!options.log && StderrIsTerminal());
    for (int tick = 0; !shared.readerDone.load(); ++tick) {
        if (tick % 5 == 0) {
            progress.Draw(shared);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reader.join();
    writer.join();
    progress.Clear();
    Uninitialize(true);
    if (shared.notifyEvent != nullptr) {
        DestroyNotifyEvent(shared.notifyEvent);
    }

    const RunFacts facts{input, options, block, shared.writerHeldBack, writerReport, readerReport};
    const bool completed = writerReport.failure.empty() && readerReport.failure.empty();
    // An output cut short by a failure is not kept.
    if (completed) {
        output.WriteAndCommit(readerReport.output);
    }
    if (timeline) {
        timeline->WriteAndCommit(TimelineTitle(options, block), readerReport, writerReport);
    }
    PrintSummary(facts);
    return StreamIsSound(facts) ? 0 : 1;
}

}  // namespace

}  // namespace Tavstream

int main(int argc, char** argv) {
    try {
        return Tavstream::Run(argc, argv);
    } catch (const Tavstream::BadInput& error) {
        std::fprintf(stderr, "tavstream: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavstream: error: %s\n", error.what());
        return 1;
    }
}
