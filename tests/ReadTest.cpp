// Read: oldest bytes first, overrun repair, partial and all-or-nothing reads,
// refusals and the read trace line.
#include <vector>

#include "RingFixture.h"

namespace BexoTests {
namespace {

using Velmor::Capture::Internal::LogLevel;

class ReadTest : public RingTest {
protected:
    // Reads count bytes into a fresh buffer, logging to log.
    std::vector<char> ReadInto(int count, int expected) {
        std::vector<char> out(count);
        EXPECT_EQ(ring.Read(out.data(), count, &log), expected);
        out.resize(expected);
        return out;
    }
};

TEST_F(ReadTest, ReadsOldestBytesFirstAndTracesEveryCounter) {
    StartBoth();
    WriteStream(320);
    log.Clear();
    EXPECT_EQ(ReadInto(320, 320), StreamBytes(0, 320));
    const std::vector<LogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, ReadLine(320, 320, 320, 320, 320));
    EXPECT_EQ(entries[0].function, L"TavRead");
    EXPECT_EQ(entries[0].level, LogLevel::Info);
}

TEST_F(ReadTest, PartialReadWithoutNotifyEventReturnsWhatIsThere) {
    StartBoth();
    WriteStream(100);
    log.Clear();
    EXPECT_EQ(ReadInto(320, 100), StreamBytes(0, 100));
    EXPECT_EQ(log.Messages(),
              (std::vector<std::wstring>{L"Not enough data.", ReadLine(320, 100, 100, 100, 100)}));
}

TEST_F(ReadTest, EmptyRingWithoutNotifyEventLogsTwoLinesAndReturnsZero) {
    StartBoth();
    EXPECT_TRUE(ReadInto(64, 0).empty());
    EXPECT_EQ(log.Messages(),
              (std::vector<std::wstring>{L"Not enough data.", ReadLine(64, 0, 0, 0, 0)}));
}

TEST_F(ReadTest, ExactlyEnoughIsNotShort) {
    StartBoth();
    WriteStream(640);
    log.Clear();
    EXPECT_EQ(ReadInto(640, 640), StreamBytes(0, 640));
    EXPECT_EQ(log.Messages(), std::vector<std::wstring>{ReadLine(640, 640, 640, 640, 640)});
}

TEST_F(ReadTest, ReaderLappedByTheWriterSkipsToTheOldestByteStillHeld) {
    StartBoth();
    Advance(RingBufferCapacity + 100);
    log.Clear();
    // The oldest byte still held is the one at the write position, 100.
    EXPECT_EQ(ReadInto(RingBufferCapacity, RingBufferCapacity),
              StreamBytes(100, RingBufferCapacity));
    EXPECT_EQ(log.Messages(), std::vector<std::wstring>{ReadLine(
                                  RingBufferCapacity, RingBufferCapacity, RingBufferCapacity + 100,
                                  100, RingBufferCapacity + 100)});
}

TEST_F(ReadTest, LagOfExactlyTheCapacityIsNoOverrun) {
    StartBoth();
    Advance(RingBufferCapacity);
    log.Clear();
    EXPECT_EQ(ReadInto(10, 10), StreamBytes(0, 10));
    EXPECT_EQ(log.Last(), ReadLine(10, 10, RingBufferCapacity, 0, 10));
}

TEST_F(ReadTest, ReadsAcrossTheEndInStreamOrderAndEndingAtTheEndIsOneCopy) {
    StartBoth();
    Advance(RingBufferCapacity - 50);
    std::vector<char> drain(RingBufferCapacity - 100);
    ASSERT_EQ(ring.Read(drain.data(), RingBufferCapacity - 100, nullptr), RingBufferCapacity - 100);
    WriteStream(150);
    // 50 bytes from the tail of the storage, then 100 from its head.
    EXPECT_EQ(ReadInto(150, 150), StreamBytes(RingBufferCapacity - 100, 150));
    // Now exactly at the end of a lap: the next read starts at offset 0.
    Advance(RingBufferCapacity - 50);
    ASSERT_EQ(ring.Read(drain.data(), RingBufferCapacity - 100, nullptr), RingBufferCapacity - 100);
    EXPECT_EQ(ReadInto(50, 50), StreamBytes(2LL * RingBufferCapacity - 50, 50));
    EXPECT_EQ(ReadInto(10, 10), StreamBytes(2LL * RingBufferCapacity, 10));
}

TEST_F(ReadTest, NullLoggerGivesTheSameResults) {
    StartBoth();
    WriteStream(100);
    std::vector<char> out(320);
    EXPECT_EQ(ring.Read(out.data(), 320, nullptr), 100);
    EXPECT_EQ(ring.Read(nullptr, 320, nullptr), 0);
    out.resize(100);
    EXPECT_EQ(out, StreamBytes(0, 100));
}

TEST_F(ReadTest, MovedBytesAreConsumed) {
    StartBoth();
    WriteStream(300);
    EXPECT_EQ(ReadInto(200, 200), StreamBytes(0, 200));
    EXPECT_EQ(ReadInto(200, 100), StreamBytes(200, 100));
}

TEST(ReadWithoutStorageTest, ReaderNotStartedIsReportedFirst) {
    TavRingBuffer ring;
    RecordingLogger log;
    char block[16];
    EXPECT_EQ(ring.Read(block, 16, &log), 0);
    EXPECT_EQ(log.Messages(),
              std::vector<std::wstring>{L"TavRingBuffer not initialized by Reader."});
}

}  // namespace
}  // namespace BexoTests
