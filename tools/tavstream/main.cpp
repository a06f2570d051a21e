// tavstream: streams audio through the ring buffer from a Writer thread to a
// Reader thread, as a capture application does, and reports what arrived.
// The Writer writes a file or the built-in signal, or is the callback thread
// of an audio input device (--capture).
#include <TavRingBuffer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "BadInput.h"
#include "Options.h"
#include "audio/Audio.h"
#include "audio/AudioCodec.h"
#include "audio/AudioOutput.h"
#include "capture/BoundedStop.h"
#include "capture/CaptureDevice.h"
#include "capture/DeviceWriter.h"
#include "files/PathClash.h"
#include "platform/HostPlatform.h"
#include "report/ConsoleLogger.h"
#include "report/Progress.h"
#include "report/Summary.h"
#include "report/Timeline.h"
#include "stream/LibraryStatus.h"
#include "stream/Reader.h"
#include "stream/Stream.h"
#include "stream/StreamBytes.h"
#include "stream/Writer.h"

namespace Tavstream {

namespace {

using Velmor::Capture::Internal::ILogger;

constexpr int DefaultBlock = 640;
// A capture's default block: 20 ms of audio (640 bytes of the default 16 kHz
// 16-bit mono).
constexpr int DefaultBlocksPerSecond = 50;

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
    if (options.capture) {
        return std::max(1, format.sampleRate / DefaultBlocksPerSecond) * frame;
    }
    return DefaultBlock >= frame ? DefaultBlock - DefaultBlock % frame : frame;
}

std::string TimelineTitle(const Options& options, int block) {
    const std::string writer = options.capture    ? "a device's"
                               : options.realtime ? "real-time"
                                                  : "fast";
    return std::string("tavstream: ") + ReaderModeName(options.reader) + " Reader, " +
           std::to_string(block) + "-byte blocks, " + writer + " Writer";
}

// A SIGINT, SIGTERM or SIGHUP: a file's run ends with no file written.
struct Interrupted {
    int signal;
};

// How long the threads, and a capture's device, get to end once told to
// stop.
constexpr auto StopDeadline = std::chrono::seconds(2);
// A capture whose device delivered nothing for this long ends (after the
// device's own check, where it has one, which says more).
constexpr auto SilentDeviceDeadline = std::chrono::seconds(12);
// How long the Reader gets to read what a finished capture left buffered.
constexpr auto DrainDeadline = std::chrono::seconds(30);

void ThrowIfInterrupted() {
    if (const int signal = InterruptSignal(); signal != 0) {
        throw Interrupted{signal};
    }
}

const char* SignalName(int signal) {
#ifdef SIGHUP
    if (signal == SIGHUP) {
        return "SIGHUP";
    }
#endif
    return signal == SIGTERM ? "SIGTERM" : "SIGINT";
}

void PrintInterrupted(int signal) {
    std::fprintf(stderr, "tavstream: interrupted by %s; no file written\n", SignalName(signal));
}

// The files a run writes, created before it streams.
struct RunFiles {
    RunFiles(const Options& options, const StreamFormat& format) : output(options.output, format) {
        if (!options.timeline.empty()) {
            timeline = std::make_unique<TimelineFile>(options.timeline);
        }
    }
    void Discard() {
        output.Discard();
        if (timeline) {
            timeline->Discard();
        }
    }

    AudioOutput output;
    std::unique_ptr<TimelineFile> timeline;
};

// Starts both roles: the Reader first (it brings the logger, and its start
// discards whatever an earlier stream left), then the Writer. False when the
// library cannot; the message is printed.
bool StartRoles(StreamShared& shared, ILogger* logger) {
    bool started = false;
    if (shared.options.reader == ReaderMode::Event) {
        shared.notifyEvent = CreateNotifyEvent();
        if (shared.notifyEvent == nullptr) {
            std::fprintf(stderr, "tavstream: cannot create the notify event\n");
            return false;
        }
        started = Initialize2(shared.notifyEvent, true, logger);
    } else {
        started = Initialize(true, logger);
    }
    if (!started || !Initialize(false, nullptr)) {
        std::fprintf(stderr, "tavstream: the library cannot allocate its storage\n");
        return false;
    }
    return true;
}

void StopReaderRole(StreamShared& shared) {
    Uninitialize(true);
    if (shared.notifyEvent != nullptr) {
        DestroyNotifyEvent(shared.notifyEvent);
        shared.notifyEvent = nullptr;
    }
}

// Waits up to `deadline` for `done`; when it does not come, the run cannot
// end in order: the files are removed and the process exits at once.
void AwaitOrExit(const std::function<bool()>& done, std::chrono::seconds deadline,
                 ProgressBar& progress, RunFiles& files, const char* why, int code) {
    const auto until = Clock::now() + deadline;
    while (!done() && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!done()) {
        progress.Clear();
        files.Discard();
        std::fputs(why, stderr);
        std::fflush(stderr);
        ExitNow(code);
    }
}

// Writes the files and the summary once the stream has ended.
int Finish(const RunFacts& facts, RunFiles& files, bool honourInterrupt) {
    const bool completed = facts.writer.failure.empty() && facts.reader.failure.empty();
    // An output cut short by a failure is not kept.
    if (completed) {
        files.output.Finish();
    }
    if (files.timeline) {
        files.timeline->Write(TimelineTitle(facts.options, facts.block), facts.reader,
                              facts.writer);
    }
    // The last point an interrupt is honoured: once the files are renamed
    // into place the run is complete.
    if (honourInterrupt) {
        ThrowIfInterrupted();
    }
    if (completed) {
        files.output.Commit();
    }
    if (files.timeline) {
        files.timeline->Commit();
    }
    PrintSummary(facts);
    return StreamIsSound(facts) ? 0 : 1;
}

int StreamFile(const Options& options) {
    Audio input =
        options.input.empty() ? MakeTestSignal(options.duration) : OpenAudioFile(options.input);
    if (input.length >= 0) {
        RefuseFaultsPastTheEnd(options, static_cast<double>(input.length),
                               input.format.BytesPerSecond());
    }
    const int block = BlockFor(options, input.format);
    RunFiles files(options, input.format);
    ThrowIfInterrupted();
    // Only now: a run refused above says one thing, its reason.
    for (const std::string* note : {&input.truncation, &input.partialFrame}) {
        if (!note->empty()) {
            std::fprintf(stderr, "tavstream: warning: %s\n", note->c_str());
        }
    }

    ConsoleLogger console;
    ILogger* logger = options.log ? &console : nullptr;
    const std::int64_t limit = files.output.MaxStreamBytes();
    if (input.length > limit) {
        throw BadInput(
            "cannot write " +
            (options.output == "-" ? std::string("standard output") : "'" + options.output + "'") +
            ": the input is longer than " + files.output.LimitNote() +
            " (a .w64, .rf64 or .caf file holds more)");
    }
    StreamBytes bytes(input.length >= 0 ? input.length : limit, StreamBytes::WindowFor(block));
    StreamShared shared(input.format, bytes, options, block);
    shared.output = &files.output;
    // A stall is asked for to see the Writer lap the Reader.
    shared.writerHeldBack = options.readerStalls.empty();
    shared.expectedBytes = input.length;
    if (!StartRoles(shared, logger)) {
        return 1;
    }

    const TavStatus libraryBefore = LibraryStatus();
    shared.start = Clock::now();
    WriterReport writerReport;
    ReaderReport readerReport;
    std::thread writer([&] {
        writerReport = RunWriter(shared, *input.samples);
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
        const int signal = InterruptSignal();
        const std::string why =
            std::string("tavstream: interrupted by ") + SignalName(signal) + "; no file written\n";
        AwaitOrExit([&] { return shared.readerDone.load() && shared.writerDone.load(); },
                    StopDeadline, progress, files, why.c_str(), 128 + signal);
    }
    reader.join();
    writer.join();
    const TavStatus libraryAfter = LibraryStatus();
    progress.Clear();
    StopReaderRole(shared);
    ThrowIfInterrupted();

    const RunFacts facts{input.format,
                         input.source,
                         bytes.Size(),
                         options,
                         block,
                         shared.writerHeldBack,
                         writerReport,
                         readerReport,
                         nullptr,
                         libraryBefore,
                         libraryAfter,
                         input.droppedBytes,
                         HeaderChanges(input, options.output)};
    return Finish(facts, files, true);
}

// The capture's end, whatever brought it: the device stops, the stream's
// length is final, and the Writer role stops, which ends a Read2 that waits
// for more. The Reader then reads what is still buffered. A device that
// does not return from its stop within StopDeadline is left where it is
// (the writer takes nothing more from it): false then.
bool EndCapture(CaptureDevice& device, DeviceWriter& writer, StreamShared& shared) {
    writer.RequestEnd();
    const bool returned = StopWithin([&device] { device.Stop(); }, StopDeadline);
    writer.Seal();
    shared.bytes.Finish();
    shared.writerStopped.store(true);
    Uninitialize(false);
    shared.writerDone.store(true);
    return returned;
}

int StreamCapture(const Options& options) {
    CaptureDevice device(options);
    const StreamFormat& format = device.Format();
    const int block = BlockFor(options, format);
    // --duration counts frames the device delivered, not wall time.
    std::int64_t byteLimit = -1;
    if (options.durationGiven) {
        byteLimit = std::llround(options.duration * format.sampleRate) * format.FrameBytes();
        RefuseFaultsPastTheEnd(options, static_cast<double>(byteLimit), format.BytesPerSecond());
    }
    RunFiles files(options, format);
    // A capture with no --duration ends at the output's limit.
    const std::int64_t limit = files.output.MaxStreamBytes();
    if (byteLimit > limit) {
        throw BadInput("bad value for --duration: more than " + files.output.LimitNote());
    }
    ThrowIfInterrupted();

    ConsoleLogger console;
    ILogger* logger = options.log ? &console : nullptr;
    StreamBytes bytes(byteLimit >= 0 ? byteLimit : limit, StreamBytes::WindowFor(block));
    StreamShared shared(format, bytes, options, block);
    shared.output = &files.output;
    shared.limitNote = files.output.LimitNote();
    shared.writerHeldBack = options.readerStalls.empty();
    shared.expectedBytes = byteLimit;
    if (!StartRoles(shared, logger)) {
        return 1;
    }

    DeviceWriter writer(shared, byteLimit);
    const TavStatus libraryBefore = LibraryStatus();
    shared.start = Clock::now();
    try {
        // The device hands over no more than --duration asks: a block
        // longer than it must not hold the end up.
        int blockFrames = block / format.FrameBytes();
        if (byteLimit >= 0) {
            blockFrames = static_cast<int>(std::max<std::int64_t>(
                1, std::min<std::int64_t>(blockFrames, byteLimit / format.FrameBytes())));
        }
        device.Start(writer, blockFrames);
    } catch (...) {
        Uninitialize(false);
        StopReaderRole(shared);
        throw;
    }
    ReaderReport readerReport;
    std::thread reader([&] { readerReport = RunReader(shared, logger); });

    // Ctrl-C, SIGTERM and SIGHUP end the recording, and the file is written.
    std::string ended;
    std::int64_t lastWritten = 0;
    auto lastDelivery = Clock::now();
    ProgressBar progress(!options.log && StderrIsTerminal());
    for (int tick = 0; !shared.readerDone.load(); ++tick) {
        if (const int signal = InterruptSignal(); signal != 0) {
            ended = std::string("stopped by ") + SignalName(signal);
            break;
        }
        if (!device.Active()) {
            // Or Deliver said why, known once it has stopped.
            const std::string reason = device.StopReason();
            ended = "the device stopped" + (reason.empty() ? "" : ": " + reason);
            break;
        }
        // A device stuck in a call of its own delivers nothing and never
        // says so itself.
        if (const std::int64_t written = shared.written.load(); written != lastWritten) {
            lastWritten = written;
            lastDelivery = Clock::now();
        } else if (Clock::now() - lastDelivery > SilentDeviceDeadline) {
            ended = "the device delivered nothing for " +
                    std::to_string(SilentDeviceDeadline.count()) + " s";
            break;
        }
        if (tick % 5 == 0) {
            progress.Draw(shared);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool deviceReturned = EndCapture(device, writer, shared);
    // Once a stop was asked for, what is left must not take long (a reader
    // of standard output that stalls must not hold Ctrl-C up).
    AwaitOrExit([&] { return shared.readerDone.load(); },
                InterruptSignal() != 0 ? StopDeadline : DrainDeadline, progress, files,
                "tavstream: error: the Reader did not finish reading the capture; no file "
                "written\n",
                1);
    reader.join();
    const TavStatus libraryAfter = LibraryStatus();
    progress.Clear();
    StopReaderRole(shared);
    if (!writer.EndReason().empty()) {
        ended = writer.EndReason();
    } else if (ended.empty()) {
        ended = "the Reader stopped";  // it failed before the capture ended
    }

    CaptureReport capture;
    capture.device = device.Name();
    capture.delivery = device.Delivery();
    capture.ended = ended;
    writer.AddTo(capture);
    const WriterReport writerReport = writer.Report();
    const std::string source = "capture from " + device.Name();
    const RunFacts facts{format,
                         source,
                         bytes.Size(),
                         options,
                         block,
                         shared.writerHeldBack,
                         writerReport,
                         readerReport,
                         &capture,
                         libraryBefore,
                         libraryAfter,
                         0,
                         ""};
    const int code = Finish(facts, files, false);
    if (!deviceReturned) {
        // The device's thread is still inside it: nothing can end it in
        // order, so the process ends here, the file written.
        std::fprintf(stderr,
                     "tavstream: error: the device did not return within %d s of the stop; the "
                     "file holds what it delivered until then\n",
                     static_cast<int>(StopDeadline.count()));
        std::fflush(stdout);
        std::fflush(stderr);
        ExitNow(1);
    }
    return code;
}

int Run(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    if (options.help) {
        std::fputs(UsageText({InputUsage, OutputUsage, CaptureUsage}).c_str(), stdout);
        return 0;
    }
    if (options.listDevices) {
        PrintCaptureDevices();
        return 0;
    }
    // Before the input is read or any file is made.
    RefuseClashingPaths(options);
    WatchInterrupts();
    return options.capture ? StreamCapture(options) : StreamFile(options);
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
