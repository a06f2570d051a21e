// Starting and stopping the Reader and Writer roles.
#include <cstdlib>
#include <vector>

#include "RingFixture.h"

// Sanitizers reserve memory of their own, so the cap cannot be set under them.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define BEXO_CAN_LIMIT_MEMORY 1
#include <sys/resource.h>

#include <fstream>
#include <string>
#endif

namespace BexoTests {
namespace {

using Velmor::Capture::Internal::LogLevel;

#if defined(BEXO_CAN_LIMIT_MEMORY)
// Caps the data segment (heap and private mappings) a little above its
// present size, so that an allocation of the ring's storage fails.
void LimitDataToCurrentUse() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kilobytes = 0;
    while (status >> key) {
        if (key == "VmData:") {
            status >> kilobytes;
            break;
        }
    }
    const rlim_t limit = static_cast<rlim_t>(kilobytes + 1024) * 1024;
    rlimit data{limit, limit};
    setrlimit(RLIMIT_DATA, &data);
}
#endif

class LifecycleTest : public RingTest {};

TEST_F(LifecycleTest, ReaderStartLogsToItsLoggerWithLabels) {
    StartReader();
    const std::vector<LogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, L"Initializing TavRingBuffer by Reader...");
    EXPECT_EQ(entries[1].message, L"TavRingBuffer initialized by Reader.");
    for (const LogEntry& entry : entries) {
        EXPECT_EQ(entry.level, LogLevel::Info);
        EXPECT_EQ(entry.module, L"BexoAudio");
        EXPECT_EQ(entry.className, L"TavRingBuffer");
        EXPECT_EQ(entry.function, L"TavInitialize");
        EXPECT_GT(entry.line, 0);
    }
    EXPECT_NE(entries[0].line, entries[1].line);
}

TEST_F(LifecycleTest, WriterLoggerIsNeverUsed) {
    RecordingLogger writerLog;
    ASSERT_TRUE(ring.Initialize(nullptr, false, &writerLog));
    char block[64] = {};
    EXPECT_EQ(ring.Write(block, 64), 64);
    ring.Uninitialize(false);
    EXPECT_TRUE(writerLog.Entries().empty());
}

TEST_F(LifecycleTest, WriterStartWithReaderStartedReportsIt) {
    StartReader();
    log.Clear();
    StartWriter();
    EXPECT_EQ(log.Messages(),
              (std::vector<std::wstring>{L"Initializing TavRingBuffer by Writer...",
                                         L"TavRingBuffer already initialized by Reader.",
                                         L"TavRingBuffer initialized by Writer."}));
}

TEST_F(LifecycleTest, ReaderRestartReportsBothRolesAndDiscardsBuffer) {
    StartBoth();
    ASSERT_EQ(WriteStream(1000), 1000);
    log.Clear();
    StartReader();
    EXPECT_EQ(log.Messages()[1], L"TavRingBuffer already initialized by Reader.");
    EXPECT_EQ(log.Messages()[2], L"TavRingBuffer already initialized by Writer.");
    log.Clear();
    ASSERT_EQ(WriteStream(10), 10);
    EXPECT_EQ(log.Last(), WriteLine(10, 10, 10, 10, 0));
}

TEST_F(LifecycleTest, WriterRestartKeepsCounters) {
    StartBoth();
    ASSERT_EQ(WriteStream(500), 500);
    ring.Uninitialize(false);
    StartWriter();
    log.Clear();
    ASSERT_EQ(WriteStream(10), 10);
    EXPECT_EQ(log.Last(), WriteLine(10, 10, 510, 510, 0));
}

TEST_F(LifecycleTest, UninitializeLogsAndReaderStopDropsLogger) {
    StartBoth();
    ring.Uninitialize(false);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::wstring>{L"Uninitializing TavRingBuffer by Writer...",
                                         L"TavRingBuffer uninitialized by Writer."}));
    for (const LogEntry& entry : log.Entries()) {
        EXPECT_EQ(entry.function, L"Uninitialize");
    }
    log.Clear();
    ring.Uninitialize(true);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::wstring>{L"Uninitializing TavRingBuffer by Reader...",
                                         L"TavRingBuffer uninitialized by Reader."}));
    log.Clear();
    // With no Reader logger stored, the Writer's lines reach nobody.
    StartWriter();
    ring.Uninitialize(true);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(LifecycleTest, StopsAndStartsKeepTheStorage) {
    StartBoth();
    ring.Uninitialize(false);
    ring.Uninitialize(true);
    StartWriter();  // both stopped: no flag set, no logger stored
    RecordingLogger later;
    ASSERT_TRUE(ring.Initialize(nullptr, true, &later));
    // The storage still exists and only the Writer is started.
    EXPECT_EQ(later.Messages(),
              (std::vector<std::wstring>{L"Initializing TavRingBuffer by Reader...",
                                         L"TavRingBuffer already initialized by Writer.",
                                         L"TavRingBuffer initialized by Reader."}));
}

#if defined(BEXO_CAN_LIMIT_MEMORY)
// Runs in a child process whose data segment is capped, so the storage cannot
// be allocated. Returns 0 when the failure path behaves.
int StartReaderOutOfMemory() {
    TavRingBuffer ring;
    RecordingLogger log;
    LimitDataToCurrentUse();
    const bool started = ring.Initialize(nullptr, true, &log);
    const std::vector<LogEntry> entries = log.Entries();
    const bool messagesRight =
        entries.size() == 2 && entries[0].message == L"Initializing TavRingBuffer by Reader..." &&
        entries[1].message == L"Out of memory." && entries[1].level == LogLevel::Error &&
        TavGetLastRefusal() == TAV_REFUSAL_OUT_OF_MEMORY;
    log.Clear();
    // The Reader is not started, and its logger was dropped.
    char block[8] = {};
    ring.Read(block, 8, &log);
    const bool notStarted = log.Last() == L"TavRingBuffer not initialized by Reader.";
    log.Clear();
    ring.Uninitialize(false);
    const bool loggerDropped = log.Entries().empty();
    return !started && messagesRight && notStarted && loggerDropped ? 0 : 1;
}

TEST(LifecycleDeathTest, OutOfMemoryFailsTheStartAndDropsTheReaderLogger) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(StartReaderOutOfMemory()), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace BexoTests
