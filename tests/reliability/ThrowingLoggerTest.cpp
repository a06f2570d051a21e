// A host logger that throws from Log: the exception must reach the caller,
// the lock must be free afterwards (another thread's call returns), and the
// counters must describe exactly the bytes that were stored or consumed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../RingFixture.h"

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

TEST_F(ThrowingLoggerTest, ReadWhoseTraceLineThrowsHasConsumedItsBytes) {
    StartBoth();
    ASSERT_EQ(WriteStream(1000), 1000);
    thrower.Arm(L"Bytes read: ");
    std::vector<char> data(400);
    EXPECT_THROW(ring.Read(data.data(), 400, &thrower), std::runtime_error);
    EXPECT_EQ(data, StreamBytes(0, 400));
    readBytes = 400;
    ExpectLockFree();
    ExpectStream(599);
}

TEST_F(ThrowingLoggerTest, ReadWhoseShortageMessageThrowsConsumesNothing) {
    StartBoth();
    ASSERT_EQ(WriteStream(100), 100);
    thrower.Arm(L"Not enough data.");
    std::vector<char> data(320);
    EXPECT_THROW(ring.Read(data.data(), 320, &thrower), std::runtime_error);
    ExpectLockFree([this] { EXPECT_EQ(WriteStream(220), 220); });
    ExpectStream(320);
}

TEST_F(ThrowingLoggerTest, Read2WhoseWaitMessageThrowsDoesNotWait) {
    ASSERT_TRUE(ring.Initialize(nullptr, true, &thrower));
    StartWriter();
    thrower.Arm(L"Not enough data. Waiting for new data...");
    std::vector<char> data(320);
    EXPECT_THROW(ring.Read2(data.data(), 320, nullptr), std::runtime_error);
    ExpectLockFree([this] { EXPECT_EQ(WriteStream(320), 320); });
    ASSERT_EQ(ring.Read2(data.data(), 320, nullptr), 320);
    EXPECT_EQ(data, StreamBytes(0, 320));
}

TEST_F(ThrowingLoggerTest, Read2WhoseCheckMessageThrowsReleasesTheLock) {
    thrower.Arm(L"TavRingBuffer not initialized by Reader.");
    char data[64];
    EXPECT_THROW(ring.Read2(data, 64, &thrower), std::runtime_error);
    ExpectLockFree();
}

TEST_F(ThrowingLoggerTest, Read2WhoseTraceLineThrowsHasConsumedItsBytes) {
    StartBoth();
    ASSERT_EQ(WriteStream(640), 640);
    thrower.Arm(L"Bytes read: ");
    std::vector<char> data(320);
    EXPECT_THROW(ring.Read2(data.data(), 320, &thrower), std::runtime_error);
    EXPECT_EQ(data, StreamBytes(0, 320));
    readBytes = 320;
    ExpectLockFree();
    ExpectStream(320);
}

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
