// The platform layer on its own: the recursive lock, both kinds of event, the
// wait for either of two events, the kernel's rules for a set that finds
// waits already waiting, and the race a Read2 relies on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "../src/platform/Platform.h"
#include "../src/platform/RecursiveLock.h"
#include "TestEvent.h"

namespace BexoTests {
namespace {

namespace Platform = Velmor::Capture::Internal::Platform;
using Clock = std::chrono::steady_clock;

constexpr auto Deadline = std::chrono::seconds(20);
constexpr int DeadlineMs = 20000;

// The tests' event wrapper over the layer's own calls.
struct PlatformEvents {
    static Platform::EventHandle Create(bool manualReset) {
        return Platform::NewEvent(manualReset);
    }
    static void Close(Platform::EventHandle event) { Platform::CloseEvent(event); }
    static void Set(Platform::EventHandle event) { Platform::SetEvent(event); }
    static bool Wait(Platform::EventHandle event, int timeoutMs) {
        return Platform::WaitFor(event, timeoutMs) == 0;
    }
};
using Event = BasicTestEvent<PlatformEvents>;

TEST(RecursiveLockTest, OwnerMayEnterAgainAndOthersWaitUntilEveryEntryIsLeft) {
    Platform::RecursiveLock* lock = Platform::CreateRecursiveLock(nullptr);
    Platform::Enter(lock);
    Platform::Enter(lock);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        Platform::Enter(lock);
        entered = true;
        Platform::Leave(lock);
    });
    Platform::Leave(lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load()) << "entered while one entry was still held";
    Platform::Leave(lock);
    other.join();
    EXPECT_TRUE(entered.load());
    Platform::DestroyRecursiveLock(lock);
}

TEST(RecursiveLockTest, KeepsItsOwnerAndTellsWhetherAnyoneHoldsOrWaitsForIt) {
    int owner = 0;
    Platform::RecursiveLock* lock = Platform::CreateRecursiveLock(&owner);
    EXPECT_EQ(Platform::LockOwner(lock), &owner);
    ASSERT_TRUE(Platform::TryEnterUncontended(lock));
    Platform::Leave(lock);

    std::atomic<int> step{0};
    std::thread holder([&] {
        Platform::Enter(lock);
        step = 1;
        while (step != 2) {
            std::this_thread::yield();
        }
        Platform::Leave(lock);
    });
    while (step != 1) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(Platform::TryEnterUncontended(lock)) << "entered a lock another thread holds";
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        Platform::Enter(lock);
        waited = true;
        Platform::Leave(lock);
    });
    // Long enough for the waiter to have counted itself after its first try.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    step = 2;
    holder.join();
    waiter.join();
    EXPECT_TRUE(waited.load());
    EXPECT_TRUE(Platform::TryEnterUncontended(lock)) << "the waiter's count was not undone";
    Platform::Leave(lock);
    Platform::DestroyRecursiveLock(lock);
}

// Threads that enter the lock, some of them twice, and count under it with a
// read-modify-write that is not atomic, while a prober tries
// TryEnterUncontended all along: every increment must land, and a prober
// that got in must find nobody inside. Now and then a holder yields with
// the lock held, so that the others spin out and sleep on it and its leave
// has a sleeper to wake. Bounded by count; a watchdog ends a run that stops
// making progress (a lost wake-up would leave a thread asleep for good).
class RecursiveLockStressTest : public ::testing::TestWithParam<int> {};

TEST_P(RecursiveLockStressTest, CountsExactlyAndTheProberNeverGetsInBesideAHolder) {
    const int threads = GetParam();
    constexpr int kEntries = 20000;
    Platform::RecursiveLock* lock = Platform::CreateRecursiveLock(nullptr);
    std::int64_t counted = 0;  // under the lock only
    std::atomic<int> inside{0};
    std::atomic<int> finished{0};
    std::atomic<bool> proberStop{false};
    std::atomic<int> proberEntries{0};
    std::atomic<int> proberBesideHolder{0};

    std::thread prober([&] {
        while (!proberStop.load()) {
            if (Platform::TryEnterUncontended(lock)) {
                if (inside.load() != 0) {
                    proberBesideHolder.fetch_add(1);
                }
                proberEntries.fetch_add(1);
                Platform::Leave(lock);
            }
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> workers;
    for (int worker = 0; worker < threads; ++worker) {
        workers.emplace_back([&, worker] {
            for (int entry = 0; entry < kEntries; ++entry) {
                Platform::EnterInline(lock);
                const bool twice = (entry + worker) % 3 == 0;
                if (twice) {
                    Platform::EnterInline(lock);
                }
                inside.fetch_add(1);
                const std::int64_t before = counted;
                if (entry % 256 == 0) {
                    std::this_thread::yield();
                }
                counted = before + 1;
                inside.fetch_sub(1);
                if (twice) {
                    Platform::LeaveInline(lock);
                }
                Platform::LeaveInline(lock);
            }
            finished.fetch_add(1);
        });
    }
    const auto until = Clock::now() + Deadline;
    while (finished.load() < threads && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (finished.load() < threads) {
        std::fprintf(stderr, "lock stress: %d of %d threads still running after %d s\n",
                     threads - finished.load(), threads, DeadlineMs / 1000);
        std::fflush(stderr);
        std::_Exit(1);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    proberStop = true;
    prober.join();
    EXPECT_EQ(counted, std::int64_t{threads} * kEntries);
    EXPECT_EQ(proberBesideHolder.load(), 0);
    // Nobody is left inside or counted: the prober gets in now.
    EXPECT_TRUE(Platform::TryEnterUncontended(lock));
    Platform::Leave(lock);
    Platform::DestroyRecursiveLock(lock);
}

INSTANTIATE_TEST_SUITE_P(Threads, RecursiveLockStressTest, ::testing::Values(2, 4, 8));

TEST(EventTest, ManualResetStaysSignalledUntilReset) {
    Event event(true);
    EXPECT_EQ(Platform::WaitFor(event.Handle(), 0), Platform::WaitTimedOut);
    Platform::SetEvent(event.Handle());
    EXPECT_EQ(Platform::WaitFor(event.Handle(), 0), 0);
    EXPECT_EQ(Platform::WaitFor(event.Handle(), 0), 0);
    Platform::ResetEvent(event.Handle());
    EXPECT_EQ(Platform::WaitFor(event.Handle(), 0), Platform::WaitTimedOut);
}

TEST(EventTest, AutoResetIsClearedByTheWaitItSatisfies) {
    Event event(false);
    Platform::SetEvent(event.Handle());
    Platform::SetEvent(event.Handle());  // does not count twice
    EXPECT_EQ(Platform::WaitFor(event.Handle(), 0), 0);
    EXPECT_EQ(Platform::WaitFor(event.Handle(), 0), Platform::WaitTimedOut);
}

TEST(EventTest, TimedWaitTimesOutAfterRoughlyItsTimeout) {
    Event event(false);
    const auto start = Clock::now();
    EXPECT_EQ(Platform::WaitFor(event.Handle(), 30), Platform::WaitTimedOut);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(25));
}

TEST(EventTest, NullHandlesAreIgnoredAndMakeWaitsFail) {
    Platform::SetEvent(nullptr);
    Platform::ResetEvent(nullptr);
    Event event(false);
    EXPECT_EQ(Platform::WaitFor(nullptr, 0), Platform::WaitFailed);
    EXPECT_EQ(Platform::WaitForEither(nullptr, event.Handle()), Platform::WaitFailed);
    EXPECT_EQ(Platform::WaitForEither(event.Handle(), nullptr), Platform::WaitFailed);
}

TEST(WaitForEitherTest, ReportsTheSignalledIndexAndTheFirstWinsWhenBothAre) {
    Event terminate(true);
    Event data(false);
    Platform::SetEvent(data.Handle());
    EXPECT_EQ(Platform::WaitForEither(terminate.Handle(), data.Handle()), 1);
    // The auto-reset event was consumed by that wait.
    EXPECT_EQ(Platform::WaitFor(data.Handle(), 0), Platform::WaitTimedOut);

    Platform::SetEvent(terminate.Handle());
    Platform::SetEvent(data.Handle());
    EXPECT_EQ(Platform::WaitForEither(terminate.Handle(), data.Handle()), 0);
    // The losing auto-reset event keeps its signal; the manual one stays set.
    EXPECT_EQ(Platform::WaitFor(data.Handle(), 0), 0);
    EXPECT_EQ(Platform::WaitForEither(terminate.Handle(), data.Handle()), 0);
}

TEST(WaitForEitherTest, WakesWhenAnotherThreadSetsEitherEvent) {
    for (int index = 0; index < 2; ++index) {
        Event first(true);
        Event second(false);
        auto waiter = std::async(std::launch::async, [&] {
            return Platform::WaitForEither(first.Handle(), second.Handle());
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Platform::SetEvent(index == 0 ? first.Handle() : second.Handle());
        ASSERT_EQ(waiter.wait_for(Deadline), std::future_status::ready);
        EXPECT_EQ(waiter.get(), index);
    }
}

TEST(WaitForEitherTest, TimedWaitTimesOutAndTakesNothing) {
    Event terminate(true);
    Event data(false);
    EXPECT_EQ(Platform::WaitForEither(terminate.Handle(), data.Handle(), 0),
              Platform::WaitTimedOut);
    const auto start = Clock::now();
    EXPECT_EQ(Platform::WaitForEither(terminate.Handle(), data.Handle(), 30),
              Platform::WaitTimedOut);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(25));
    // A set after the time-out finds no wait: the auto-reset event keeps it
    // for the next wait, which even a zero time-out takes.
    Platform::SetEvent(data.Handle());
    EXPECT_EQ(Platform::WaitForEither(terminate.Handle(), data.Handle(), 0), 1);
    EXPECT_EQ(Platform::WaitFor(data.Handle(), 0), Platform::WaitTimedOut);
    Platform::SetEvent(terminate.Handle());
    Platform::SetEvent(data.Handle());
    EXPECT_EQ(Platform::WaitForEither(terminate.Handle(), data.Handle(), 0), 0);
    EXPECT_EQ(Platform::WaitForEither(nullptr, data.Handle(), 0), Platform::WaitFailed);
}

TEST(WaitForEitherTest, TimedWaitWakesWhenAnotherThreadSetsAnEvent) {
    Event terminate(true);
    Event data(false);
    auto waiter = std::async(std::launch::async, [&] {
        return Platform::WaitForEither(terminate.Handle(), data.Handle(), DeadlineMs);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Platform::SetEvent(data.Handle());
    ASSERT_EQ(waiter.wait_for(Deadline), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 1);
    EXPECT_EQ(Platform::WaitFor(data.Handle(), 0), Platform::WaitTimedOut)
        << "the release did not take the auto-reset event's signal";
}

// Returns once count waits are blocked on the event, false after Deadline.
// The POSIX events count their queued waits; the kernel does not tell, so on
// Windows a generous sleep stands in.
bool WaitUntilQueued(Platform::EventHandle event, int count) {
#if defined(_WIN32)
    (void)event;
    (void)count;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return true;
#else
    const auto until = Clock::now() + Deadline;
    while (Platform::QueuedWaits(event) < count) {
        if (Clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
#endif
}

// A wait on a thread of its own. Should the wait still be blocked when the
// test ends (the test has failed), unblock ends it so that the join cannot
// hang.
class WaitingThread {
public:
    static constexpr int StillWaiting = -100;

    WaitingThread(std::function<int()> wait, std::function<void()> unblock)
        : _unblock(std::move(unblock)), _thread([this, wait] {
              _result = wait();
              _done = true;
          }) {}
    ~WaitingThread() {
        if (!_done) {
            _unblock();
        }
        _thread.join();
    }
    WaitingThread(const WaitingThread&) = delete;
    WaitingThread& operator=(const WaitingThread&) = delete;

    bool Done() const { return _done; }
    // The wait's result once it ends, StillWaiting if it does not within Deadline.
    int Result() {
        const auto until = Clock::now() + Deadline;
        while (!_done && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return _done ? _result.load() : StillWaiting;
    }

private:
    std::function<void()> _unblock;
    std::atomic<int> _result{StillWaiting};
    std::atomic<bool> _done{false};
    std::thread _thread;
};

// A set releases the waits already waiting, and a reset right after it takes
// nothing back; the wait reports the event that was set.
struct ReleaseCase {
    const char* name;
    bool waitForEither;  // WaitForEither(terminate, data), else WaitFor(the set event)
    int setIndex;        // 0: terminate (manual-reset), 1: data (auto-reset)
};

void PrintTo(const ReleaseCase& releaseCase, std::ostream* out) { *out << releaseCase.name; }

class SetReleasesWaitingWaitTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(SetReleasesWaitingWaitTest, EvenIfAResetFollowsAtOnce) {
    const ReleaseCase& param = GetParam();
    Event terminate(true);
    Event data(false);
    Platform::EventHandle set = param.setIndex == 0 ? terminate.Handle() : data.Handle();
    WaitingThread waiter(
        [&] {
            return param.waitForEither ? Platform::WaitForEither(terminate.Handle(), data.Handle())
                                       : Platform::WaitFor(set, DeadlineMs);
        },
        [&] { Platform::SetEvent(param.waitForEither ? terminate.Handle() : set); });
    ASSERT_TRUE(WaitUntilQueued(set, 1));
    Platform::SetEvent(set);
    Platform::ResetEvent(set);
    EXPECT_EQ(waiter.Result(), param.waitForEither ? param.setIndex : 0);
    // The reset still holds for later waits.
    EXPECT_EQ(Platform::WaitFor(set, 0), Platform::WaitTimedOut);
}

INSTANTIATE_TEST_SUITE_P(KernelRules, SetReleasesWaitingWaitTest,
                         ::testing::Values(ReleaseCase{"WaitForManualReset", false, 0},
                                           ReleaseCase{"WaitForAutoReset", false, 1},
                                           ReleaseCase{"WaitForEitherReleasedByFirst", true, 0},
                                           ReleaseCase{"WaitForEitherReleasedBySecond", true, 1}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) {
                             return info.param.name;
                         });

TEST(KernelRulesTest, AutoResetReleasesOneOfTwoWaitersAndStaysClear) {
    Event data(false);
    const auto wait = [&] { return Platform::WaitFor(data.Handle(), DeadlineMs); };
    const auto unblock = [&] { Platform::SetEvent(data.Handle()); };
    WaitingThread first(wait, unblock);
    WaitingThread second(wait, unblock);
    ASSERT_TRUE(WaitUntilQueued(data.Handle(), 2));

    Platform::SetEvent(data.Handle());
    const auto until = Clock::now() + Deadline;
    while (!first.Done() && !second.Done() && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(first.Done() || second.Done()) << "the set released no waiter";
    // Nothing else can release the other one, so it must still be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(first.Done(), second.Done()) << "one set released both waiters";
    EXPECT_EQ(Platform::WaitFor(data.Handle(), 0), Platform::WaitTimedOut)
        << "the event stayed signalled after releasing a waiter";

    Platform::SetEvent(data.Handle());
    EXPECT_EQ(first.Result(), 0);
    EXPECT_EQ(second.Result(), 0);
}

TEST(KernelRulesTest, ManualResetReleasesEveryWaiterAndStaysSet) {
    Event terminate(true);
    const auto wait = [&] { return Platform::WaitFor(terminate.Handle(), DeadlineMs); };
    const auto unblock = [&] { Platform::SetEvent(terminate.Handle()); };
    WaitingThread first(wait, unblock);
    WaitingThread second(wait, unblock);
    ASSERT_TRUE(WaitUntilQueued(terminate.Handle(), 2));

    Platform::SetEvent(terminate.Handle());
    EXPECT_EQ(first.Result(), 0);
    EXPECT_EQ(second.Result(), 0);
    EXPECT_EQ(Platform::WaitFor(terminate.Handle(), 0), 0);
}

// The first event winning applies only as the wait begins: once a set of
// the second has released the wait, a set of the first right after it does
// not change what the wait reports, and neither event's signal is lost.
TEST(KernelRulesTest, ReleasedWaitReportsTheEventThatReleasedIt) {
    Event terminate(true);
    Event data(false);
    WaitingThread waiter([&] { return Platform::WaitForEither(terminate.Handle(), data.Handle()); },
                         [&] { Platform::SetEvent(terminate.Handle()); });
    ASSERT_TRUE(WaitUntilQueued(data.Handle(), 1));
    Platform::SetEvent(data.Handle());
    Platform::SetEvent(terminate.Handle());
    EXPECT_EQ(waiter.Result(), 1);
    EXPECT_EQ(Platform::WaitFor(data.Handle(), 0), Platform::WaitTimedOut)
        << "the release did not take the auto-reset event's signal";
    EXPECT_EQ(Platform::WaitFor(terminate.Handle(), 0), 0);
}

#if !defined(_WIN32)
// Closing an event that a thread waits on neither ends that wait nor frees
// the event under it. (Windows leaves closing a handle under a wait
// undefined; the POSIX events promise this much, for a process that exits
// while a thread waits.)
TEST(KernelRulesTest, ClosingAnEventWhileAThreadWaitsOnItKeepsItForTheWait) {
    Platform::EventHandle event = Platform::NewEvent(false);
    ASSERT_NE(event, nullptr);
    WaitingThread waiter([&] { return Platform::WaitFor(event, 300); }, [] {});
    ASSERT_TRUE(WaitUntilQueued(event, 1));
    Platform::CloseEvent(event);
    EXPECT_EQ(waiter.Result(), Platform::WaitTimedOut);
}
#endif

// The pattern of Read2: reset the data event, then (outside any lock) wait.
// A set that lands anywhere after the reset must end the wait. Many rounds
// with the setter racing the waiter; a lost wake-up shows as a timed-out
// round instead of a hang.
TEST(WaitForEitherTest, NoWakeUpIsLostBetweenResetAndWait) {
    Event terminate(true);
    Event data(false);
    constexpr int rounds = 20000;
    std::atomic<int> armed{-1};
    std::atomic<bool> failed{false};
    std::thread setter([&] {
        for (int round = 0; round < rounds && !failed; ++round) {
            while (armed.load() != round && !failed) {
                std::this_thread::yield();
            }
            Platform::SetEvent(data.Handle());
        }
    });
    const auto until = Clock::now() + Deadline;
    int completed = 0;
    for (int round = 0; round < rounds; ++round) {
        Platform::ResetEvent(data.Handle());
        armed = round;
        // A bounded wait stands in for the unbounded one so that a lost
        // wake-up fails the test instead of hanging it.
        if (Platform::WaitFor(data.Handle(), 5000) != 0 || Clock::now() > until) {
            failed = true;
            break;
        }
        ++completed;
    }
    setter.join();
    EXPECT_EQ(completed, rounds);
}

TEST(SleepTest, SleepsAtLeastTheGivenTimeAndZeroOnlyYields) {
    auto start = Clock::now();
    Platform::SleepMilliseconds(20);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
    start = Clock::now();
    Platform::SleepMilliseconds(0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

TEST(SleepTest, SteadyClockAdvancesWithASleepOfNanoseconds) {
    const std::int64_t start = Platform::SteadyNanoseconds();
    Platform::SleepNanoseconds(20000000);
    const std::int64_t slept = Platform::SteadyNanoseconds() - start;
    EXPECT_GE(slept, 19000000);  // the clocks of the sleep and of the test may differ
    EXPECT_LT(slept, 10000000000);
    const auto wall = Clock::now();
    Platform::SleepNanoseconds(0);
    Platform::SleepNanoseconds(-5);
    EXPECT_LT(Clock::now() - wall, std::chrono::seconds(1));
    EXPECT_GE(Platform::SteadyNanoseconds(), start + slept);
}

TEST(CopyBytesTest, FollowsTheSafeCopyContract) {
    char source[4] = {1, 2, 3, 4};
    char dest[4] = {9, 9, 9, 9};
    EXPECT_EQ(Platform::CopyBytes(dest, 4, source, 4), 0);
    EXPECT_EQ(dest[3], 4);
    EXPECT_EQ(Platform::CopyBytes(nullptr, 0, nullptr, 0), 0);  // a zero count succeeds
    EXPECT_NE(Platform::CopyBytes(nullptr, 4, source, 4), 0);
    EXPECT_NE(Platform::CopyBytes(dest, 4, nullptr, 4), 0);
    EXPECT_NE(Platform::CopyBytes(dest, 3, source, 4), 0);
}

}  // namespace
}  // namespace BexoTests
