// TavCreateLogger: a C function as the logger hears exactly what an ILogger
// hears, on the thread that logs, with the context it was made with.
#include <TavRingBuffer.h>
#include <gtest/gtest.h>

#include <thread>
#include <tuple>
#include <vector>

#include "RecordingLogger.h"

namespace BexoTests {
namespace {

using Velmor::Capture::Internal::TavRingBuffer;

// The log function of the tests: its context is a RecordingLogger.
int BEXO_TAV_CALL RecordInto(void* context, int level, const wchar_t* moduleName,
                             const wchar_t* message, const wchar_t* className,
                             const wchar_t* functionName, int line) {
    static_cast<RecordingLogger*>(context)->Log(static_cast<LogLevel>(level), moduleName, message,
                                                className, functionName, line);
    return 7;  // ignored by the library
}

// Owns a logger made by TavCreateLogger, as a host would hold it.
class CallbackLogger {
public:
    explicit CallbackLogger(void* context) : _logger(TavCreateLogger(RecordInto, context)) {}
    ~CallbackLogger() { TavDestroyLogger(_logger); }
    CallbackLogger(const CallbackLogger&) = delete;
    CallbackLogger& operator=(const CallbackLogger&) = delete;
    TavLogger* get() const { return _logger; }

private:
    TavLogger* const _logger;
};

// Steps through both channels: the stored logger (lifecycle, Write) and the
// logger of the call, with the lock held and without it (Read2 without a
// Writer), refusals and both levels included.
void RunSteps(TavRingBuffer& ring, ILogger* logger) {
    char out[256] = {};
    const char data[200] = {1, 2, 3};
    ring.Initialize(nullptr, true, logger);
    ring.Write(data, 10);  // refused: no Writer yet
    ring.Initialize(nullptr, false, nullptr);
    ring.Write(data, 200);
    ring.Write(data, 0);
    ring.Write(nullptr, 5);
    ring.Read(out, 256, logger);  // not enough data, then 200 bytes
    ring.Read(out, -1, logger);
    ring.Write(data, 64);
    ring.Read2(out, 64, logger);
    ring.Uninitialize(false);
    ring.Read2(out, 32, logger);  // silence, logged after the lock is released
    ring.Uninitialize(true);
}

auto Fields(const LogEntry& e) {
    return std::tie(e.level, e.module, e.message, e.className, e.function, e.line);
}

TEST(CallbackLoggerTest, HearsExactlyWhatAnILoggerHears) {
    RecordingLogger direct;
    TavRingBuffer first;
    RunSteps(first, &direct);

    RecordingLogger throughCallback;
    CallbackLogger logger(&throughCallback);
    ASSERT_NE(logger.get(), nullptr);
    TavRingBuffer second;
    RunSteps(second, logger.get());  // a TavLogger* is an ILogger* in C++

    const std::vector<LogEntry> expected = direct.Entries();
    const std::vector<LogEntry> got = throughCallback.Entries();
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_GT(expected.size(), 15u);  // every step was heard
    bool sawError = false;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(Fields(got[i]) == Fields(expected[i]))
            << "message " << i << ": " << got[i] << " instead of " << expected[i];
        sawError = sawError || expected[i].level == LogLevel::Error;
    }
    EXPECT_TRUE(sawError);
}

TEST(CallbackLoggerTest, IsCalledOnTheThreadThatLogs) {
    struct Context {
        std::thread::id lastThread;
        int calls = 0;
    } context;
    const TavLogFunction noteThread = [](void* raw, int, const wchar_t*, const wchar_t*,
                                         const wchar_t*, const wchar_t*, int) -> int {
        auto* c = static_cast<Context*>(raw);
        c->lastThread = std::this_thread::get_id();
        ++c->calls;
        return 0;
    };
    TavLogger* logger = TavCreateLogger(noteThread, &context);
    ASSERT_NE(logger, nullptr);
    TavRingBuffer ring;
    ASSERT_TRUE(ring.Initialize(nullptr, true, logger));
    ASSERT_TRUE(ring.Initialize(nullptr, false, nullptr));
    std::thread::id writerThread;
    std::thread writer([&] {
        writerThread = std::this_thread::get_id();
        const char block[16] = {};
        ring.Write(block, 16);
    });
    writer.join();
    // The Writer's trace line went to the Reader's stored logger, on the Writer's thread.
    EXPECT_EQ(context.lastThread, writerThread);
    EXPECT_EQ(context.calls, 6);
    ring.Uninitialize(false);
    ring.Uninitialize(true);
    TavDestroyLogger(logger);
}

TEST(CallbackLoggerTest, NoFunctionNoLogger) {
    int context = 0;
    EXPECT_EQ(TavCreateLogger(nullptr, &context), nullptr);
    TavDestroyLogger(nullptr);  // ignored
}

}  // namespace
}  // namespace BexoTests
