// A host of two languages: this C++ half and a C half (MixedPart.c) include
// the same header and link into one program. A logger of either language
// serves the other: an ILogger of C++ passed by the C half to the exports,
// and a logger made in C used by C++ as an ILogger*.
#include <TavRingBuffer.h>
#include <gtest/gtest.h>

#include "../RecordingLogger.h"
#include "MixedPart.h"

namespace BexoTests {
namespace {

using Velmor::Capture::Internal::TavRingBuffer;

TEST(MixedHostTest, TheCHalfStreamsWithALoggerOfTheCppHalf) {
    RecordingLogger log;
    EXPECT_EQ(StreamFromC(&log, 50), 50);
    const std::vector<LogEntry> entries = log.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().message, L"Initializing TavRingBuffer by Reader...");
    EXPECT_EQ(entries.back().message, L"TavRingBuffer uninitialized by Reader.");
}

TEST(MixedHostTest, TheCppHalfLogsToALoggerOfTheCHalf) {
    int calls = 0;
    TavLogger* logger = MakeCountingLogger(&calls);
    ASSERT_NE(logger, nullptr);
    TavRingBuffer ring;
    ILogger* asInterface = logger;  // the same type in C++
    ASSERT_TRUE(ring.Initialize(nullptr, true, asInterface));
    EXPECT_EQ(calls, 2);  // the Reader's start
    ring.Uninitialize(true);
    EXPECT_EQ(calls, 4);
    TavDestroyLogger(logger);
}

}  // namespace
}  // namespace BexoTests
