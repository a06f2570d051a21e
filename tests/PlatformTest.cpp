// The platform layer on its own: the recursive lock, both kinds of event, the
// wait for either of two events, and the race a Read2 relies on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "../src/platform/Platform.h"

namespace BexoTests {
namespace {

namespace Platform = Velmor::Capture::Internal::Platform;
using Clock = std::chrono::steady_clock;

constexpr auto Deadline = std::chrono::seconds(20);

class Event {
public:
    explicit Event(bool manualReset) : handle(Platform::NewEvent(manualReset)) {}
    ~Event() { Platform::CloseEvent(handle); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    Platform::EventHandle handle;
};

TEST(RecursiveLockTest, OwnerMayEnterAgainAndOthersWaitUntilEveryEntryIsLeft) {
    Platform::RecursiveLock* lock = Platform::CreateRecursiveLock();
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

TEST(EventTest, ManualResetStaysSignalledUntilReset) {
    Event event(true);
    EXPECT_EQ(Platform::WaitFor(event.handle, 0), Platform::WaitTimedOut);
    Platform::SetEvent(event.handle);
    EXPECT_EQ(Platform::WaitFor(event.handle, 0), 0);
    EXPECT_EQ(Platform::WaitFor(event.handle, 0), 0);
    Platform::ResetEvent(event.handle);
    EXPECT_EQ(Platform::WaitFor(event.handle, 0), Platform::WaitTimedOut);
}

TEST(EventTest, AutoResetIsClearedByTheWaitItSatisfies) {
    Event event(false);
    Platform::SetEvent(event.handle);
    Platform::SetEvent(event.handle);  // does not count twice
    EXPECT_EQ(Platform::WaitFor(event.handle, 0), 0);
    EXPECT_EQ(Platform::WaitFor(event.handle, 0), Platform::WaitTimedOut);
}

TEST(EventTest, TimedWaitTimesOutAfterRoughlyItsTimeout) {
    Event event(false);
    const auto start = Clock::now();
    EXPECT_EQ(Platform::WaitFor(event.handle, 30), Platform::WaitTimedOut);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(25));
}

TEST(EventTest, NullHandlesAreIgnoredAndMakeWaitsFail) {
    Platform::SetEvent(nullptr);
    Platform::ResetEvent(nullptr);
    Event event(false);
    EXPECT_EQ(Platform::WaitFor(nullptr, 0), Platform::WaitFailed);
    EXPECT_EQ(Platform::WaitForEither(nullptr, event.handle), Platform::WaitFailed);
    EXPECT_EQ(Platform::WaitForEither(event.handle, nullptr), Platform::WaitFailed);
}

TEST(WaitForEitherTest, ReportsTheSignalledIndexAndTheFirstWinsWhenBothAre) {
    Event terminate(true);
    Event data(false);
    Platform::SetEvent(data.handle);
    EXPECT_EQ(Platform::WaitForEither(terminate.handle, data.handle), 1);
    // The auto-reset event was consumed by that wait.
    EXPECT_EQ(Platform::WaitFor(data.handle, 0), Platform::WaitTimedOut);

    Platform::SetEvent(terminate.handle);
    Platform::SetEvent(data.handle);
    EXPECT_EQ(Platform::WaitForEither(terminate.handle, data.handle), 0);
    // The losing auto-reset event keeps its signal; the manual one stays set.
    EXPECT_EQ(Platform::WaitFor(data.handle, 0), 0);
    EXPECT_EQ(Platform::WaitForEither(terminate.handle, data.handle), 0);
}

TEST(WaitForEitherTest, WakesWhenAnotherThreadSetsEitherEvent) {
    for (int index = 0; index < 2; ++index) {
        Event first(true);
        Event second(false);
        auto waiter = std::async(std::launch::async, [&] {
            return Platform::WaitForEither(first.handle, second.handle);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Platform::SetEvent(index == 0 ? first.handle : second.handle);
        ASSERT_EQ(waiter.wait_for(Deadline), std::future_status::ready);
        EXPECT_EQ(waiter.get(), index);
    }
}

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
            Platform::SetEvent(data.handle);
        }
    });
    const auto until = Clock::now() + Deadline;
    int completed = 0;
    for (int round = 0; round < rounds; ++round) {
        Platform::ResetEvent(data.handle);
        armed = round;
        // A bounded wait stands in for the unbounded one so that a lost
        // wake-up fails the test instead of hanging it.
        if (Platform::WaitFor(data.handle, 5000) != 0 || Clock::now() > until) {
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
