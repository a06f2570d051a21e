/*
 * Runs three threads against the process's ring while the calling thread watches them. RunEpisode
 * leads them through the Phases flags, from set-up and prefill over go and quiet to teardown, and
 * the threads answer with flags of their own. Between the steps Watch polls the hub's liveness
 * oracles and ends the process on a failure, so the threads need no error path beyond leaving
 * their loops. They are joined only after they have said they are done, which keeps a hang within
 * Watch's view.
 */
#include "Episode.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "../TestEvent.h"
#include "Calls.h"
#include "Hub.h"

namespace BexoSchedule {

namespace {

// The episode's threads and the monitor meet through these flags.
struct Phases {
    // Each flag is set once and never cleared. They live on RunEpisode's stack, so the threads
    // must be joined before it returns.
    std::atomic<bool> setUp{false}, writerReady{false}, readerReady{false}, go{false};
    std::atomic<bool> quiet{false}, writerDone{false}, controlQuiet{false};
    std::atomic<bool> teardown{false}, controlDone{false}, readerDone{false};
};

[[noreturn]] void ReportAndExit() {
    Hub::Get().Report(stderr);
    std::fflush(stdout);
    // _Exit runs no destructors or exit handlers, which could hang or abort while episode threads
    // still run, perhaps inside the library. It need not flush stdio either, hence the fflush.
    std::_Exit(1);
}

void Pause(ThreadState& thread, int kind) {
    if (kind == 1 && thread.Below(2) == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(thread.Below(100)));
    } else if (kind == 2) {
        std::this_thread::sleep_for(std::chrono::microseconds(thread.Between(100, 2000)));
    }
}

int WriteLength(ThreadState& t) {
    // Of 100 rolls, 4 give tiny blocks, 55 up to 4096 bytes, 30 up to 64 KiB and 10 up to 1 MiB.
    // The last one lands within 500 bytes of the ring's capacity, on either side.
    const int roll = t.Below(100);
    if (roll < 4) {
        return t.Between(1, 64);
    }
    if (roll < 59) {
        return t.Between(1, 4096);
    }
    if (roll < 89) {
        return t.Between(4097, 65536);
    }
    if (roll < 99) {
        return t.Between(65537, 1 << 20);
    }
    return t.Between(RingBufferCapacity - 500, RingBufferCapacity + 500);
}

// Read2 with no Writer sleeps count/32 ms: at most 256 ms here.
int Read2Count(ThreadState& t) {
    const int roll = t.Below(100);
    return roll < 5 ? t.Between(1, 32) : roll < 75 ? t.Between(1, 2048) : t.Between(2049, 8192);
}

int ReadCount(ThreadState& t) {
    const int roll = t.Below(100);
    return roll < 2    ? t.Between(1, 16)
           : roll < 62 ? t.Between(1, 4096)
           : roll < 92 ? t.Between(4097, 65536)
                       : t.Between(65537, 1 << 20);
}

void RoleChange(ThreadState& t) {
    // The Writer is started more often than it is stopped, 35 rolls to 25, while the Reader's
    // changes split evenly, 20 to 20.
    const int roll = t.Below(100);
    Calls::Run(roll < 35   ? Action::StartWriter
               : roll < 60 ? Action::StopWriter
               : roll < 80 ? Action::StartReader
                           : Action::StopReader);
}

// False when the episode failed meanwhile: the monitor ends the process.
bool WaitFlag(const std::atomic<bool>& flag) {
    while (!flag) {
        if (Hub::Get().Failed()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void Control(const EpisodeConfig& config, Phases& phases) {
    Hub& hub = Hub::Get();
    ThreadState thread('C', config.seed);
    hub.Enroll(thread);
    // The ring outlives an episode, so both roles are stopped first, whatever the last one left.
    // setUp follows the two starts, because the prefill needs a running Writer.
    Calls::Stop(Role::Writer);
    Calls::Stop(Role::Reader);
    Calls::Start(Role::Reader);
    Calls::Start(Role::Writer);
    phases.setUp = true;
    if (WaitFlag(phases.go)) {
        while (!phases.quiet) {
            // The mean is controlGapMs: a gap of 5 draws from 0 to 10 ms. Sleeping in slices of 1
            // ms lets quiet cut the pause short, and the test after the loop then skips the role
            // change.
            const int pause = thread.Between(0, 2 * config.controlGapMs);
            for (int ms = 0; ms < pause && !phases.quiet; ++ms) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (phases.quiet) {
                break;
            }
            RoleChange(thread);
            if (thread.Chance(0.25)) {
                RoleChange(thread);
            }
            Calls::CheckStatus();
        }
    }
    // This thread changes no role from here until teardown; RunEpisode waits for that before it
    // samples the Reader's calls.
    phases.controlQuiet = true;
    if (WaitFlag(phases.teardown)) {
        // These stops also release a Read2 that is still waiting, without which the Reader thread
        // might not get to see teardown.
        Calls::Stop(Role::Writer);
        Calls::Stop(Role::Reader);
    }
    hub.Withdraw(thread);
    phases.controlDone = true;
}

void Writer(const EpisodeConfig& config, Phases& phases) {
    Hub& hub = Hub::Get();
    ThreadState thread('W', config.seed);
    hub.Enroll(thread);
    if (config.prefill > 0) {
        Calls::Write(config.prefill);
    }
    // Set after the prefill is written, so the Reader's first read can find all of it.
    phases.writerReady = true;
    if (WaitFlag(phases.go)) {
        while (!phases.quiet) {
            if (Calls::Write(WriteLength(thread)) == 0) {
                // Refused: the Writer is stopped, for a while as a rule.
                std::this_thread::sleep_for(std::chrono::microseconds(thread.Between(100, 300)));
            } else {
                Pause(thread, config.writerPause);
            }
        }
    }
    hub.Withdraw(thread);
    phases.writerDone = true;
}

void Reader(const EpisodeConfig& config, Phases& phases, BexoTests::TestEvent* notify) {
    Hub& hub = Hub::Get();
    ThreadState thread('R', config.seed);
    hub.Enroll(thread);
    // The prefill can be as large as the ring's capacity, and it is read in one call.
    std::vector<char> buffer(RingBufferCapacity + Calls::Guard);
    if (WaitFlag(phases.writerReady) && config.prefill > 0) {
        // Reads the prefill at once, so the schedule starts near the end.
        if (Calls::Read(false, config.prefill, buffer) != config.prefill) {
            hub.Fail("the read of the prefill did not deliver it all");
        }
    }
    phases.readerReady = true;
    if (WaitFlag(phases.go)) {
        // Runs until teardown and not just until quiet, so the Reader still makes calls while the
        // roles are held.
        while (!phases.teardown) {
            int result = 0;
            switch (config.reading) {
                case Reading::Read2:
                    result = thread.Chance(0.1) ? Calls::Read(false, ReadCount(thread), buffer)
                                                : Calls::Read(true, Read2Count(thread), buffer);
                    break;
                case Reading::NotifiedRead:
                    // The wait is bounded and its result ignored, so a read follows even when no
                    // signal came.
                    notify->Wait(2);
                    result = Calls::Read(false, ReadCount(thread), buffer);
                    break;
                case Reading::PlainRead:
                    result = Calls::Read(false, ReadCount(thread), buffer);
                    break;
            }
            if (thread.Chance(0.003)) {
                // Late enough for the Writer to lap the Reader.
                std::this_thread::sleep_for(std::chrono::milliseconds(thread.Between(5, 30)));
            } else if (result == 0 && config.reading == Reading::PlainRead) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            } else {
                Pause(thread, config.readerPause);
            }
        }
    }
    hub.Withdraw(thread);
    phases.readerDone = true;
}

// Watches until done() or the failure, at least for the given time.
template <typename Done>
void Watch(std::chrono::milliseconds atLeast, Done done) {
    Hub& hub = Hub::Get();
    const auto until = Clock::now() + atLeast;
    // The oracles end any hang inside a call; this ends one outside the calls
    // (the fuzzer's own), which they cannot see.
    const auto limit = until + std::chrono::seconds(60);
    while (Clock::now() < until || !done()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        hub.CheckLiveness();
        if (hub.Failed()) {
            ReportAndExit();
        }
        if (Clock::now() > limit) {
            hub.Fail("an episode thread made no progress outside the library for a minute");
            ReportAndExit();
        }
    }
}

}  // namespace

void RunEpisode(const EpisodeConfig& config, std::uint64_t index,
                std::chrono::milliseconds deadline) {
    // Made once: the ring may hold one until the episode's last stop.
    static BexoTests::TestEvent autoReset(false);
    static BexoTests::TestEvent manualReset(true);
    BexoTests::TestEvent* notify = config.manualResetNotify ? &manualReset : &autoReset;

    Hub& hub = Hub::Get();
    hub.BeginEpisode(config, index, deadline);
    hub.SetNotifyEvent(config.reading == Reading::NotifiedRead ? notify->Handle() : nullptr);
    Phases phases;
    const auto none = std::chrono::milliseconds(0);

    std::thread control(Control, std::cref(config), std::ref(phases));
    Watch(none, [&] { return phases.setUp.load(); });
    std::thread writer(Writer, std::cref(config), std::ref(phases));
    std::thread reader(Reader, std::cref(config), std::ref(phases), notify);
    Watch(none, [&] { return phases.writerReady && phases.readerReady; });

    hub.SetActions(true);
    hub.SetThrows(true);
    phases.go = true;
    // The condition is true at once, so this just lets the threads run for activeMs under watch.
    Watch(std::chrono::milliseconds(config.activeMs), [] { return true; });

    // Quiet: the roles stay as the last changes left them.
    hub.SetActions(false);
    // Actions are already off, so that loggers stop changing roles too; throws stay on until
    // teardown.
    phases.quiet = true;
    Watch(none, [&] { return phases.writerDone && phases.controlQuiet; });
    // The Reader's call in progress must first do what the oracles demand
    // (return, when they say it must); one that may wait, waits on.
    const std::uint64_t readerCalls = hub.ReaderCalls();
    // If readerCalls was 42, this ends after at least 5 ms, once the count passes 42 or the
    // oracles do not require the current call to return.
    Watch(std::chrono::milliseconds(5),
          [&] { return hub.ReaderCalls() > readerCalls || !hub.ReaderMustReturn(); });

    hub.SetThrows(false);
    phases.teardown = true;
    Watch(none, [&] { return phases.controlDone && phases.readerDone; });
    control.join();
    writer.join();
    reader.join();
}

}  // namespace BexoSchedule
