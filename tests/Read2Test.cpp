// Read2: exact counts, waiting for writes without losing a wake-up, silence on
// a stop, and paced silence while no Writer is started.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "RingFixture.h"

namespace BexoTests {
namespace {

using Velmor::Capture::Internal::LogLevel;
using Clock = std::chrono::steady_clock;

constexpr auto Deadline = std::chrono::seconds(20);

class Read2Test : public RingTest {
protected:
    // Messages of the Read2 call itself; `log` is the stored (Reader) logger.
    RecordingLogger callLog;

    // Runs Read2 on another thread. If it has not returned by the deadline,
    // the Writer is stopped so that the call ends, and the test fails.
    struct Result {
        int returned;
        std::vector<char> data;
    };
    std::future<Result> StartRead2(int bytes) {
        return std::async(std::launch::async, [this, bytes] {
            Result result{0, std::vector<char>(bytes, '\x5A')};
            result.returned = ring.Read2(result.data.data(), bytes, &callLog);
            return result;
        });
    }
    Result Finish(std::future<Result>& pending) {
        if (pending.wait_for(Deadline) != std::future_status::ready) {
            ADD_FAILURE() << "Read2 did not return before the deadline";
            ring.Uninitialize(false);
        }
        return pending.get();
    }

    // Waits until the pending Read2 has announced that it waits for data.
    void AwaitWaiting() {
        const auto until = Clock::now() + Deadline;
        while (!log.Contains(L"Not enough data. Waiting for new data...") && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(log.Contains(L"Not enough data. Waiting for new data..."));
    }

    // Waits until count waits in all were announced.
    void AwaitWaits(int count) {
        const auto waits = [this] {
            int seen = 0;
            for (const std::wstring& message : log.Messages()) {
                seen += message == L"Not enough data. Waiting for new data...";
            }
            return seen;
        };
        const auto until = Clock::now() + Deadline;
        while (waits() < count && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(waits(), count);
    }
};

TEST_F(Read2Test, EnoughBufferedCopiesOutAtOnce) {
    StartBoth();
    WriteStream(700);
    std::vector<char> out(640);
    EXPECT_EQ(ring.Read2(out.data(), 640, &callLog), 640);
    EXPECT_EQ(out, StreamBytes(0, 640));
    const std::vector<LogEntry> entries = callLog.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, ReadLine(640, 640, 700, 700, 640));
    EXPECT_EQ(entries[0].function, L"TavRead2");
}

TEST_F(Read2Test, WithoutWriterReturnsSilencePacedAt32BytesPerMillisecond) {
    StartReader();
    log.Clear();
    std::vector<char> out(640, '\x5A');
    const auto start = Clock::now();
    EXPECT_EQ(ring.Read2(out.data(), 640, &callLog), 640);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(out, std::vector<char>(640, 0));
    const std::vector<LogEntry> entries = callLog.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, L"TavRingBuffer not initialized by Writer.");
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    EXPECT_TRUE(log.Entries().empty());
}

// A loop of calls gets 32 bytes of silence per millisecond whatever its
// count: a count under 32 does not spin, and the sleeps' overshoot does not
// add up. The bounds are loose; bench/ measures the pace itself. A loaded
// machine can only slow the loop (a stall of over 50 ms is not made up), so
// a slow run is tried again, up to three times, while a fast one fails at
// once: overshoot that adds up is slow in every run.
class Read2PaceTest : public Read2Test, public ::testing::WithParamInterface<int> {};

TEST_P(Read2PaceTest, LoopOfCallsKeepsThePace) {
    const int count = GetParam();
    StartReader();
    std::vector<char> out(count);
    double rate = 0;
    for (int attempt = 0; attempt < 3 && !(rate > 32 * 0.8); ++attempt) {
        std::int64_t delivered = 0;
        const auto start = Clock::now();
        const auto until = start + std::chrono::milliseconds(400);
        while (Clock::now() < until) {
            ASSERT_EQ(ring.Read2(out.data(), count, nullptr), count);
            delivered += count;
        }
        const double milliseconds =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        rate = delivered / milliseconds;
        ASSERT_LT(rate, 32 * 1.25) << delivered << " bytes in " << milliseconds << " ms";
    }
    EXPECT_GT(rate, 32 * 0.8) << "in each of three runs";
}

INSTANTIATE_TEST_SUITE_P(Counts, Read2PaceTest, ::testing::Values(16, 100, 640),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Bytes" + std::to_string(info.param);
                         });

TEST_F(Read2Test, AfterAnIdlePauseACallSleepsItsWholeCount) {
    StartReader();
    std::vector<char> out(640);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ring.Read2(out.data(), 640, nullptr), 640);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    EXPECT_EQ(ring.Read2(out.data(), 640, nullptr), 640);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(19));
}

TEST_F(Read2Test, WriterStoppedWithDataBufferedServesItThenSilenceLeavesTheRest) {
    StartBoth();
    WriteStream(640);
    ring.Uninitialize(false);
    std::vector<char> out(320);
    EXPECT_EQ(ring.Read2(out.data(), 320, &callLog), 320);
    EXPECT_EQ(out, StreamBytes(0, 320));
    // 320 left: a request of 640 gets silence and leaves them unread.
    std::vector<char> silence(640, '\x5A');
    const auto start = Clock::now();
    EXPECT_EQ(ring.Read2(silence.data(), 640, &callLog), 640);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(silence, std::vector<char>(640, 0));
    EXPECT_EQ(ring.Read(out.data(), 320, nullptr), 320);
    EXPECT_EQ(out, StreamBytes(320, 320));
}

TEST_F(Read2Test, ReaderNotStartedReturnsSilenceAtOnce) {
    TavRingBuffer fresh;
    const int bytes = 320000;  // 10 s if it were paced
    std::vector<char> out(bytes, '\x5A');
    const auto start = Clock::now();
    EXPECT_EQ(fresh.Read2(out.data(), bytes, &callLog), bytes);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(out, std::vector<char>(bytes, 0));
    const std::vector<LogEntry> entries = callLog.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, L"TavRingBuffer not initialized by Reader.");
    EXPECT_EQ(entries[0].level, LogLevel::Error);
}

TEST_F(Read2Test, WaitsForAWriteThenStartsOverAndReturnsTheOlderBytesFirst) {
    StartBoth();
    WriteStream(100);
    log.Clear();
    auto pending = StartRead2(320);
    AwaitWaiting();
    WriteStream(320);
    const Result result = Finish(pending);
    EXPECT_EQ(result.returned, 320);
    EXPECT_EQ(result.data, StreamBytes(0, 320));
    EXPECT_EQ(callLog.Messages(), (std::vector<std::wstring>{L"New data event received.",
                                                             ReadLine(320, 320, 420, 420, 320)}));
    // The waiting message went to the stored logger, with the call's label.
    const std::vector<LogEntry> stored = log.Entries();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0].message, L"Not enough data. Waiting for new data...");
    EXPECT_EQ(stored[0].function, L"TavRead2");
    EXPECT_EQ(stored[0].level, LogLevel::Info);
}

// A stop of either role ends a waiting Read2 with silence that consumes
// nothing; bytes buffered before a Writer stop are still there to read.
class Read2StopTest : public Read2Test, public ::testing::WithParamInterface<bool> {};

TEST_P(Read2StopTest, StopWhileWaitingReturnsSilence) {
    const bool readerStops = GetParam();
    StartBoth();
    WriteStream(100);
    auto pending = StartRead2(640);
    AwaitWaiting();
    ring.Uninitialize(readerStops);
    const Result result = Finish(pending);
    EXPECT_EQ(result.returned, 640);
    EXPECT_EQ(result.data, std::vector<char>(640, 0));
    EXPECT_EQ(callLog.Messages(), std::vector<std::wstring>{L"Terminate event received."});
    if (!readerStops) {
        std::vector<char> out(100);
        EXPECT_EQ(ring.Read(out.data(), 100, nullptr), 100);
        EXPECT_EQ(out, StreamBytes(0, 100));
    }
}

INSTANTIATE_TEST_SUITE_P(WriterAndReader, Read2StopTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ReaderStop" : "WriterStop";
                         });

TEST_F(Read2Test, ManySmallWritesWakeALargeRequestUntilItIsMet) {
    StartBoth();
    const int request = 64000;
    auto pending = StartRead2(request);
    AwaitWaiting();
    for (int i = 0; i < request / 640; ++i) {
        WriteStream(640);
    }
    const Result result = Finish(pending);
    EXPECT_EQ(result.returned, request);
    EXPECT_EQ(result.data, StreamBytes(0, request));
    EXPECT_EQ(callLog.Last(), ReadLine(request, request, request, request, request));
}

TEST_F(Read2Test, StartClearsAPreviousStopSoTheNextCallWaits) {
    StartBoth();
    ring.Uninitialize(false);  // sets the terminate event
    StartWriter();             // clears it again
    auto pending = StartRead2(64);
    AwaitWaiting();
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    WriteStream(64);
    const Result result = Finish(pending);
    EXPECT_EQ(result.data, StreamBytes(0, 64));
}

TEST_F(Read2Test, NullLoggerGivesTheSameResultsAndOnlyTheWaitMessageIsStored) {
    StartBoth();
    WriteStream(10);
    log.Clear();
    std::vector<char> out(20);
    auto pending =
        std::async(std::launch::async, [&] { return ring.Read2(out.data(), 20, nullptr); });
    AwaitWaiting();
    WriteStream(10);
    ASSERT_EQ(pending.wait_for(Deadline), std::future_status::ready);
    EXPECT_EQ(pending.get(), 20);
    EXPECT_EQ(out, StreamBytes(0, 20));
    EXPECT_EQ(log.Messages()[0], L"Not enough data. Waiting for new data...");
}

// Beyond the contract's one Reader thread: the wait counts allow 255 calls
// waiting at once; the next one is refused rather than wrap them, and the
// 255 still get their bytes from one Write.
TEST_F(Read2Test, ACallBeyondTheWaitCountsIsRefusedAndTheOthersStillReturn) {
    StartBoth();
    constexpr int Waiting = 255;
    std::vector<std::future<Result>> calls;
    for (int i = 0; i < Waiting; ++i) {
        calls.push_back(StartRead2(1));
    }
    AwaitWaits(Waiting);

    RecordingLogger refused;
    char out = '\x5A';
    std::int32_t refusal = TAV_REFUSAL_NONE;
    auto extra = std::async(std::launch::async, [&] {
        const int result = ring.Read2(&out, 1, &refused);
        refusal = TavGetLastRefusal();
        return result;
    });
    if (extra.wait_for(Deadline) != std::future_status::ready) {
        ADD_FAILURE() << "the call beyond the counts waited";
        ring.Uninitialize(false);  // ends every wait
    }
    EXPECT_EQ(extra.get(), 0);
    EXPECT_EQ(out, '\x5A');
    ASSERT_EQ(refused.Entries().size(), 1u);
    EXPECT_EQ(refused.Entries()[0].level, LogLevel::Error);
    EXPECT_EQ(refused.Last(), L"Too many calls waiting in Read2.");
    EXPECT_EQ(refusal, TAV_REFUSAL_TOO_MANY_WAITERS);

    WriteStream(Waiting);
    std::vector<char> got;
    for (auto& call : calls) {
        const Result result = Finish(call);
        EXPECT_EQ(result.returned, 1);
        got.push_back(result.data[0]);
    }
    // One byte each, every byte of the block once.
    std::vector<char> expected = StreamBytes(0, Waiting);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    // The counts are intact: the next call waits and wakes as ever.
    auto next = StartRead2(1);
    AwaitWaits(Waiting + 1);
    WriteStream(1);
    EXPECT_EQ(Finish(next).data, StreamBytes(Waiting, 1));
}

TEST_F(Read2Test, ExactlyTheCapacityIsServedOnceBuffered) {
    StartBoth();
    Advance(RingBufferCapacity + 5);
    std::vector<char> out(RingBufferCapacity);
    EXPECT_EQ(ring.Read2(out.data(), RingBufferCapacity, &callLog), RingBufferCapacity);
    EXPECT_EQ(out, StreamBytes(5, RingBufferCapacity));
}

}  // namespace
}  // namespace BexoTests
