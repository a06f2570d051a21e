// Read2's wake-ups when writes and role changes meet a call on its way into
// its wait or already waiting. "InGap" acts from inside the stored logger's
// "Not enough data. Waiting for new data..." message: the lock is released
// for the wait there and the wait has not begun, so the steps run on the
// Read2 thread itself (the logger is called with the library's lock held, so
// another thread could not act until the message returned). "Waiting" acts
// from the test's thread a little after that message, with the call
// (almost always) inside its wait; the outcome must not depend on which.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "RingFixture.h"

namespace BexoTests {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto Deadline = std::chrono::seconds(20);
const std::wstring Waiting = L"Not enough data. Waiting for new data...";

// The Reader's stored logger. It runs a one-off action from within the
// waiting message, and lets the test wait until that message was logged.
class GapLogger : public ILogger {
public:
    int Log(LogLevel level, const wchar_t* moduleName, const wchar_t* message,
            const wchar_t* className, const wchar_t* functionName, int line) override {
        record.Log(level, moduleName, message, className, functionName, line);
        if (message != Waiting) {
            return 0;
        }
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> guard(_mutex);
            action.swap(_inGap);
        }
        // Outside the logger's own lock: the action logs through it again.
        if (action) {
            action();
        }
        // Counted after the action, so that the test sees all it did.
        {
            std::lock_guard<std::mutex> guard(_mutex);
            ++_waits;
        }
        _changed.notify_all();
        return 0;
    }

    void RunInGap(std::function<void()> action) {
        std::lock_guard<std::mutex> guard(_mutex);
        _inGap = std::move(action);
    }

    bool AwaitWaits(int count) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, Deadline, [&] { return _waits >= count; });
    }

    RecordingLogger record;

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::function<void()> _inGap;
    int _waits = 0;
};

// Large enough that a paced silence (Count / 32 ms = 10 s) cannot pass for an
// immediate one.
constexpr int Count = 320000;

enum class Step { Write, StopWriter, StartWriter, StopReader, StartReader };
enum class Moment { InGap, Waiting };
// Data: the first block written since the Reader's last start.
// Silence: zero bytes, "Terminate event received.", no paced sleep.
// Waits: the call goes on waiting; a later write ends it with that block.
enum class Outcome { Data, Silence, Waits };

struct WakeUpCase {
    const char* name;
    Moment moment;
    std::vector<Step> steps;
    Outcome outcome;
};

void PrintTo(const WakeUpCase& c, std::ostream* out) { *out << c.name; }

class WakeUpTest : public ::testing::TestWithParam<WakeUpCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(ring.Initialize(nullptr, true, &stored));
        ASSERT_TRUE(ring.Initialize(nullptr, false, nullptr));
    }

    static std::vector<char> Block(int n) { return StreamBytes(std::int64_t{n} * Count, Count); }

    void Run(Step step) {
        switch (step) {
            case Step::Write:
                ring.Write(Block(blocks++).data(), Count);
                break;
            case Step::StopWriter:
                ring.Uninitialize(false);
                break;
            case Step::StartWriter:
                ring.Initialize(nullptr, false, nullptr);
                break;
            case Step::StopReader:
                ring.Uninitialize(true);
                break;
            case Step::StartReader:
                ring.Initialize(nullptr, true, &stored);
                firstUnread = blocks;
                break;
        }
    }

    std::vector<char> out = std::vector<char>(Count, '\x5A');
    std::future<int> StartRead2() {
        return std::async(std::launch::async,
                          [this] { return ring.Read2(out.data(), Count, &callLog); });
    }
    // Ends a call that overstays the deadline (a stop of both roles ends
    // any wait), so that a lost wake-up fails the test instead of hanging it.
    bool Returned(std::future<int>& pending, std::chrono::milliseconds within = Deadline) {
        if (pending.wait_for(within) == std::future_status::ready) {
            return true;
        }
        if (within == Deadline) {
            ADD_FAILURE() << "Read2 did not return before the deadline";
            ring.Uninitialize(false);
            ring.Uninitialize(true);
            pending.wait();
        }
        return false;
    }

    TavRingBuffer ring;
    GapLogger stored;
    RecordingLogger callLog;
    int blocks = 0;
    int firstUnread = 0;
};

TEST_P(WakeUpTest, EndsAsTheProtocolSays) {
    const WakeUpCase& c = GetParam();
    if (c.moment == Moment::InGap) {
        stored.RunInGap([&] {
            for (const Step step : c.steps) {
                Run(step);
            }
        });
    }
    const auto start = Clock::now();
    auto pending = StartRead2();
    ASSERT_TRUE(stored.AwaitWaits(1));
    if (c.moment == Moment::Waiting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const Step step : c.steps) {
            Run(step);
        }
    }

    if (c.outcome == Outcome::Waits) {
        EXPECT_FALSE(Returned(pending, std::chrono::milliseconds(100)));
        firstUnread = blocks;  // whatever was discarded, the next block is delivered
        Run(Step::Write);
    }
    ASSERT_TRUE(Returned(pending));
    EXPECT_EQ(pending.get(), Count);
    if (c.outcome == Outcome::Silence) {
        EXPECT_EQ(out, std::vector<char>(Count, 0));
        EXPECT_EQ(callLog.Last(), L"Terminate event received.");
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    } else {
        EXPECT_EQ(out, Block(firstUnread));
        EXPECT_EQ(callLog.Last().rfind(L"Bytes read: ", 0), 0u) << callLog.Last();
        EXPECT_FALSE(callLog.Contains(L"Terminate event received."));
    }
}

using S = Step;
const WakeUpCase Cases[] = {
    // A start of a started role while the call waits for the data written.
    {"WriteStartWriterInGap", Moment::InGap, {S::Write, S::StartWriter}, Outcome::Data},
    {"WriteStartWriterWaiting", Moment::Waiting, {S::Write, S::StartWriter}, Outcome::Data},
    {"WriteStopStartWriterInGap",
     Moment::InGap,
     {S::Write, S::StopWriter, S::StartWriter},
     Outcome::Data},
    {"WriteStopStartWriterWaiting",
     Moment::Waiting,
     {S::Write, S::StopWriter, S::StartWriter},
     Outcome::Data},
    // A stop followed at once by a start: a waiting call sees the stop; one
    // not yet waiting finds both undone and waits for data.
    {"StopStartWriterInGap", Moment::InGap, {S::StopWriter, S::StartWriter}, Outcome::Waits},
    {"StopStartWriterWaiting", Moment::Waiting, {S::StopWriter, S::StartWriter}, Outcome::Silence},
    {"StopStartReaderInGap", Moment::InGap, {S::StopReader, S::StartReader}, Outcome::Waits},
    {"StopStartReaderWaiting", Moment::Waiting, {S::StopReader, S::StartReader}, Outcome::Silence},
    // A stop of one role and a start of the other: the stopped role stays
    // stopped, so the call must not wait, whichever start followed.
    {"StopWriterStartReaderInGap",
     Moment::InGap,
     {S::StopWriter, S::StartReader},
     Outcome::Silence},
    {"StopWriterStartReaderWaiting",
     Moment::Waiting,
     {S::StopWriter, S::StartReader},
     Outcome::Silence},
    {"StopReaderStartWriterInGap",
     Moment::InGap,
     {S::StopReader, S::StartWriter},
     Outcome::Silence},
    {"StopReaderStartWriterWaiting",
     Moment::Waiting,
     {S::StopReader, S::StartWriter},
     Outcome::Silence},
    // The Writer writes its last block and stops: the block is delivered.
    {"WriteStopWriterInGap", Moment::InGap, {S::Write, S::StopWriter}, Outcome::Data},
    {"WriteStopWriterWaiting", Moment::Waiting, {S::Write, S::StopWriter}, Outcome::Data},
    // A stop with too little data: silence at once, without the paced sleep.
    {"StopWriterInGap", Moment::InGap, {S::StopWriter}, Outcome::Silence},
    {"StopWriterWaiting", Moment::Waiting, {S::StopWriter}, Outcome::Silence},
    // The Reader stopped: silence although the block is buffered.
    {"WriteStopReaderInGap", Moment::InGap, {S::Write, S::StopReader}, Outcome::Silence},
    // A Reader start discards the block: the call starts over and waits.
    {"WriteStartReaderInGap", Moment::InGap, {S::Write, S::StartReader}, Outcome::Waits},
};

INSTANTIATE_TEST_SUITE_P(Sequences, WakeUpTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<WakeUpCase>& info) {
                             return std::string(info.param.name);
                         });

// One write that holds both counts wakes both calls waiting for it, although
// one set of the auto-reset data event releases only one of them.
TEST(WakeUpOfSeveralCalls, OneWriteForBothWakesBothWaitingCalls) {
    TavRingBuffer ring;
    GapLogger stored;
    ASSERT_TRUE(ring.Initialize(nullptr, true, &stored));
    ASSERT_TRUE(ring.Initialize(nullptr, false, nullptr));
    constexpr int Each = 640;
    std::vector<char> first(Each), second(Each);
    auto a =
        std::async(std::launch::async, [&] { return ring.Read2(first.data(), Each, nullptr); });
    auto b =
        std::async(std::launch::async, [&] { return ring.Read2(second.data(), Each, nullptr); });
    ASSERT_TRUE(stored.AwaitWaits(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<char> both = StreamBytes(0, 2 * Each);
    ring.Write(both.data(), 2 * Each);

    const bool ended = a.wait_for(Deadline) == std::future_status::ready &&
                       b.wait_for(Deadline) == std::future_status::ready;
    if (!ended) {
        ring.Uninitialize(false);  // ends the other wait
    }
    EXPECT_TRUE(ended) << "a call was left waiting with its count buffered";
    EXPECT_EQ(a.get(), Each);
    EXPECT_EQ(b.get(), Each);
    // Each got one half, in stream order between them.
    const bool aFirst = first == StreamBytes(0, Each);
    EXPECT_EQ(aFirst ? first : second, StreamBytes(0, Each));
    EXPECT_EQ(aFirst ? second : first, StreamBytes(Each, Each));
}

}  // namespace
}  // namespace BexoTests
