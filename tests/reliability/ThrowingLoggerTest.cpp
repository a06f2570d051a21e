// A host logger that throws from Log: the exception must reach the caller,
// the lock must be free afterwards (another thread's call returns), and the
// counters must describe exactly the bytes that were stored or consumed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../RingFixture.h"
#include "../TestEvent.h"

namespace BexoTests {
namespace {

using Velmor::Capture::Internal::LogLevel;

// Throws once, from the first Log call whose message starts with the armed
// prefix; records everything else.
class ThrowingLogger : public RecordingLogger {
public:
    void Arm(std::wstring prefix) {
        std::lock_guard<std::mutex> guard(_armMutex);
        _prefix = std::move(prefix);
        _armed = true;
    }

    int Log(LogLevel level, const wchar_t* moduleName, const wchar_t* message,
            const wchar_t* className, const wchar_t* functionName, int line) override {
        {
            std::lock_guard<std::mutex> guard(_armMutex);
            if (_armed && std::wstring(message).rfind(_prefix, 0) == 0) {
                _armed = false;
                throw std::runtime_error("host logger failed");
            }
        }
        return RecordingLogger::Log(level, moduleName, message, className, functionName, line);
    }

private:
    std::mutex _armMutex;
    std::wstring _prefix;
    bool _armed = false;
};

class ThrowingLoggerTest : public RingTest {
protected:
    // Runs call on another thread: if the lock was left held, it never
    // returns, and the test ends the process rather than hang.
    void ExpectLockFree(const std::function<void()>& call) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        std::thread other([call, done] {
            call();
            done->set_value();
        });
        if (finished.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            std::fprintf(stderr, "the ring buffer's lock was not released\n");
            std::abort();
        }
        other.join();
    }

    void ExpectLockFree() {
        // Takes the lock and changes nothing.
        ExpectLockFree([this] {
            const char byte = 0;
            ring.Write(&byte, 0);
        });
    }

    // Reads count bytes and checks they are the stream's next ones.
    void ExpectStream(int count) {
        std::vector<char> data(count);
        ASSERT_EQ(ring.Read(data.data(), count, nullptr), count);
        EXPECT_EQ(data, StreamBytes(readBytes, count));
        readBytes += count;
    }

    ThrowingLogger thrower;
    std::int64_t readBytes = 0;
};

TEST_F(ThrowingLoggerTest, ReaderStartThatThrowsLeavesTheReaderStopped) {
    thrower.Arm(L"Initializing TavRingBuffer by Reader...");
    EXPECT_THROW(ring.Initialize(nullptr, true, &thrower), std::runtime_error);
    ExpectLockFree();
    // Nothing past the first message ran: not started, no storage.
    char data[64];
    EXPECT_EQ(ring.Read(data, 64, &log), 0);
    EXPECT_EQ(log.Last(), L"TavRingBuffer not initialized by Reader.");
    ASSERT_TRUE(ring.Initialize(nullptr, true, &thrower));
    StartWriter();
    ASSERT_EQ(WriteStream(100), 100);
    ExpectStream(100);
}

TEST_F(ThrowingLoggerTest, ReaderStartThatThrowsKeepsTheStoredLogger) {
    StartBoth();
    ASSERT_EQ(WriteStream(100), 100);
    thrower.Arm(L"Initializing TavRingBuffer by Reader...");
    EXPECT_THROW(ring.Initialize(nullptr, true, &thrower), std::runtime_error);
    // The start did not happen: the logger stored before still hears
    // everything, the new one nothing, and the bytes are still there.
    log.Clear();
    ExpectLockFree([this] { EXPECT_EQ(WriteStream(10), 10); });
    EXPECT_EQ(log.Last(), WriteLine(10, 10, 110, 110, 0));
    EXPECT_TRUE(thrower.Entries().empty());
    ExpectStream(110);
}

TEST_F(ThrowingLoggerTest, ReaderStopWhoseLastMessageThrowsDropsTheLogger) {
    ASSERT_TRUE(ring.Initialize(nullptr, true, &thrower));
    StartWriter();
    thrower.Arm(L"TavRingBuffer uninitialized by Reader.");
    EXPECT_THROW(ring.Uninitialize(true), std::runtime_error);
    // The Reader is stopped and its logger dropped: a host may delete it now.
    thrower.Clear();
    ExpectLockFree([this] { EXPECT_EQ(WriteStream(10), 10); });
    EXPECT_TRUE(thrower.Entries().empty());
    char data[10];
    EXPECT_EQ(ring.Read(data, 10, &log), 0);
    EXPECT_EQ(log.Last(), L"TavRingBuffer not initialized by Reader.");
}

TEST_F(ThrowingLoggerTest, WriteWhoseTraceLineThrowsKeepsTheBytesItStored) {
    ASSERT_TRUE(ring.Initialize(nullptr, true, &thrower));
    StartWriter();
    thrower.Arm(L"Bytes written: ");
    const std::vector<char> first = StreamBytes(0, 300);
    EXPECT_THROW(ring.Write(first.data(), 300), std::runtime_error);
    written = 300;
    ExpectLockFree([this] { EXPECT_EQ(WriteStream(200), 200); });
    ExpectStream(500);
}

constexpr auto Deadline = std::chrono::seconds(10);
const std::wstring WaitingMessage = L"Not enough data. Waiting for new data...";
const std::wstring WokenMessage = L"New data event received.";

// Polls until logged(), true at once if it already holds.
bool Eventually(const std::function<bool()>& logged) {
    const auto end = std::chrono::steady_clock::now() + Deadline;
    while (!logged()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Ends a Read2 that overstays the deadline (a stop of both roles ends any
// wait), so that a lost wake-up fails the test instead of hanging it.
template <typename Result>
bool ReturnsInTime(TavRingBuffer& ring, std::future<Result>& pending) {
    if (pending.wait_for(Deadline) == std::future_status::ready) {
        return true;
    }
    ring.Uninitialize(false);
    ring.Uninitialize(true);
    pending.wait();
    return false;
}

TEST_F(ThrowingLoggerTest, WriteWhoseTraceLineThrowsStillWakesTheReader) {
    TestEvent notify;
    ASSERT_TRUE(ring.Initialize(notify.Handle(), true, &thrower));
    StartWriter();
    constexpr int Count = 300;
    std::vector<char> data(Count);
    auto pending =
        std::async(std::launch::async, [&] { return ring.Read2(data.data(), Count, nullptr); });
    ASSERT_TRUE(Eventually([&] { return thrower.Contains(WaitingMessage); }));
    thrower.Arm(L"Bytes written: ");
    const std::vector<char> block = StreamBytes(0, Count);
    EXPECT_THROW(ring.Write(block.data(), Count), std::runtime_error);
    EXPECT_TRUE(notify.IsSignalled());
    ASSERT_TRUE(ReturnsInTime(ring, pending)) << "the waiting Read2 was not woken";
    EXPECT_EQ(pending.get(), Count);
    EXPECT_EQ(data, block);
}

// Throws once from the armed message, as ThrowingLogger does, and only counts
// the others: a Read2 that spins logs millions of them.
class CountingThrower : public ILogger {
public:
    void Arm(std::wstring message) {
        std::lock_guard<std::mutex> guard(_mutex);
        _armed = std::move(message);
    }

    int Count(const std::wstring& message) const {
        std::lock_guard<std::mutex> guard(_mutex);
        const auto found = _counts.find(message);
        return found == _counts.end() ? 0 : found->second;
    }

    int Log(LogLevel, const wchar_t*, const wchar_t* message, const wchar_t*, const wchar_t*,
            int) override {
        std::lock_guard<std::mutex> guard(_mutex);
        if (!_armed.empty() && _armed == message) {
            _armed.clear();
            throw std::runtime_error("host logger failed");
        }
        ++_counts[message];
        return 0;
    }

private:
    mutable std::mutex _mutex;
    std::wstring _armed;
    std::map<std::wstring, int> _counts;
};

// A Read2 whose wait message or wake-up message throws leaves the wait as if
// it had never begun: a later Read2 that a short write wakes starts over and
// waits again, once, instead of waking for a wake-up owed to the call that
// threw, again and again (millions of times a second).
class WaitThrowTest : public ::testing::TestWithParam<const wchar_t*> {
protected:
    TavRingBuffer ring;
    CountingThrower logger;  // stored, and passed with every call
    std::int64_t written = 0;

    void WriteStream(int count) {
        const std::vector<char> bytes = StreamBytes(written, count);
        ASSERT_EQ(ring.Write(bytes.data(), count), count);
        written += count;
    }
};

TEST_P(WaitThrowTest, LaterWaitWakesOncePerWrite) {
    const std::wstring throwing = GetParam();
    ASSERT_TRUE(ring.Initialize(nullptr, true, &logger));
    ASSERT_TRUE(ring.Initialize(nullptr, false, nullptr));
    constexpr int Count = 640;
    std::vector<char> data(Count);
    logger.Arm(throwing);
    auto first =
        std::async(std::launch::async, [&] { return ring.Read2(data.data(), Count, &logger); });
    if (throwing == WokenMessage) {
        ASSERT_TRUE(Eventually([&] { return logger.Count(WaitingMessage) == 1; }));
        WriteStream(100);
    }
    ASSERT_TRUE(ReturnsInTime(ring, first));
    EXPECT_THROW(first.get(), std::runtime_error);

    const int waits = logger.Count(WaitingMessage);
    const int wakeUps = logger.Count(WokenMessage);
    auto later =
        std::async(std::launch::async, [&] { return ring.Read2(data.data(), Count, &logger); });
    ASSERT_TRUE(Eventually([&] { return logger.Count(WaitingMessage) > waits; }));
    WriteStream(100);  // still too little: one wake-up, and the call waits again
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(logger.Count(WokenMessage) - wakeUps, 3) << "wake-ups in 100 ms after one write";
    WriteStream(Count - static_cast<int>(written));
    ASSERT_TRUE(ReturnsInTime(ring, later));
    EXPECT_EQ(later.get(), Count);
    EXPECT_EQ(data, StreamBytes(0, Count));
}

INSTANTIATE_TEST_SUITE_P(Messages, WaitThrowTest,
                         ::testing::Values(WaitingMessage.c_str(), WokenMessage.c_str()),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                             return std::wstring(info.param) == WaitingMessage ? "Waiting"
                                                                               : "Woken";
                         });

// A Read or Read2 whose message throws: the call consumed exactly the bytes
// it delivered before the message (all of them when the trace line throws,
// none when an earlier message does), left the lock free, and the next call
// of the same kind finds the stream where it should.
struct ReadThrowCase {
    const char* name;
    bool read2;
    const wchar_t* prefix;  // of the message that throws
    bool started;           // both roles, the Reader storing the thrower
    int buffered;           // stream bytes written before the call
    int request;
    bool callLogger;  // the thrower is also passed with the call
    bool consumes;    // the call took its bytes before the message threw
    int topUp;        // written from another thread afterwards: the lock is free
};

void PrintTo(const ReadThrowCase& param, std::ostream* out) { *out << param.name; }

class ReadThrowTest : public ThrowingLoggerTest,
                      public ::testing::WithParamInterface<ReadThrowCase> {
protected:
    int Call(char* data, int bytes, ILogger* logger) {
        return GetParam().read2 ? ring.Read2(data, bytes, logger) : ring.Read(data, bytes, logger);
    }
};

TEST_P(ReadThrowTest, ConsumesWhatItDeliveredAndReleasesTheLock) {
    const ReadThrowCase& param = GetParam();
    if (param.started) {
        ASSERT_TRUE(ring.Initialize(nullptr, true, &thrower));
        StartWriter();
        ASSERT_EQ(WriteStream(param.buffered), param.buffered);
    }
    thrower.Arm(param.prefix);
    std::vector<char> data(param.request, '\x5A');
    EXPECT_THROW(Call(data.data(), param.request, param.callLogger ? &thrower : nullptr),
                 std::runtime_error);
    if (param.consumes) {
        EXPECT_EQ(data, StreamBytes(0, param.request));
        readBytes = param.request;
    }
    if (param.topUp > 0) {
        ExpectLockFree([&] { EXPECT_EQ(WriteStream(param.topUp), param.topUp); });
    } else {
        ExpectLockFree();
    }
    if (param.started) {
        const int rest = static_cast<int>(written - readBytes);
        std::vector<char> next(rest);
        ASSERT_EQ(Call(next.data(), rest, nullptr), rest);
        EXPECT_EQ(next, StreamBytes(readBytes, rest));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ReadThrowTest,
    ::testing::Values(
        ReadThrowCase{"ReadTraceLine", false, L"Bytes read: ", true, 1000, 400, true, true, 0},
        ReadThrowCase{"Read2TraceLine", true, L"Bytes read: ", true, 640, 320, true, true, 0},
        ReadThrowCase{"ReadShortage", false, L"Not enough data.", true, 100, 320, true, false, 220},
        // The wait message goes to the stored logger: Read2 must not wait.
        ReadThrowCase{"Read2Wait", true, L"Not enough data. Waiting for new data...", true, 0, 320,
                      false, false, 320},
        ReadThrowCase{"ReadCheck", false, L"TavRingBuffer not initialized by Reader.", false, 0, 64,
                      true, false, 0},
        ReadThrowCase{"Read2Check", true, L"TavRingBuffer not initialized by Reader.", false, 0, 64,
                      true, false, 0}),
    [](const ::testing::TestParamInfo<ReadThrowCase>& info) { return info.param.name; });

TEST_F(ThrowingLoggerTest, StopWhoseFirstMessageThrowsLeavesTheRoleStarted) {
    ASSERT_TRUE(ring.Initialize(nullptr, true, &thrower));
    StartWriter();
    thrower.Arm(L"Uninitializing TavRingBuffer by Writer...");
    EXPECT_THROW(ring.Uninitialize(false), std::runtime_error);
    ExpectLockFree([this] { EXPECT_EQ(WriteStream(10), 10); });
    ring.Uninitialize(false);
    EXPECT_EQ(WriteStream(10), 0);
    ExpectStream(10);
}

}  // namespace
}  // namespace BexoTests
