// Write: storing, wrap-around, overwrite, refusals and the write trace line.
#include <vector>

#include "RingFixture.h"

namespace BexoTests {
namespace {

using Velmor::Capture::Internal::LogLevel;

class WriteTest : public RingTest {
protected:
    // Reads the whole buffered content back without a notify event.
    std::vector<char> ReadBack(int count) {
        std::vector<char> out(count);
        EXPECT_EQ(ring.Read(out.data(), count, nullptr), count);
        return out;
    }
};

TEST_F(WriteTest, FirstWriteStoresCountsAndTraces) {
    StartBoth();
    EXPECT_EQ(WriteStream(320), 320);
    const std::vector<LogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, WriteLine(320, 320, 320, 320, 0));
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    EXPECT_EQ(entries[0].function, L"TavWrite");
    EXPECT_EQ(ReadBack(320), StreamBytes(0, 320));
}

TEST_F(WriteTest, WriteEndingAtTheEndWrapsPositionWithoutOverwriteMessage) {
    StartBoth();
    Advance(RingBufferCapacity - 640);
    log.Clear();
    EXPECT_EQ(WriteStream(640), 640);
    EXPECT_EQ(log.Messages(),
              std::vector<std::wstring>{WriteLine(640, 640, RingBufferCapacity, 0, 0)});
}

TEST_F(WriteTest, WriteAcrossTheEndSplitsAndLogsOverwriteEvenWhenAllWasRead) {
    StartBoth();
    Advance(RingBufferCapacity - 100);
    std::vector<char> drain(RingBufferCapacity - 100);
    ASSERT_EQ(ring.Read(drain.data(), RingBufferCapacity - 100, nullptr), RingBufferCapacity - 100);
    log.Clear();
    EXPECT_EQ(WriteStream(300), 300);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::wstring>{
                  L"TavRingBuffer is full. Data will be overwritten.",
                  WriteLine(300, 300, RingBufferCapacity + 200, 200, RingBufferCapacity - 100)}));
    // The 100 bytes at the end and the 200 at the start come back in order.
    EXPECT_EQ(ReadBack(300), StreamBytes(RingBufferCapacity - 100, 300));
}

TEST_F(WriteTest, OversizedWriteAtStartStoresTheFirstCapacityBytesInOnePiece) {
    StartBoth();
    const int bytes = RingBufferCapacity + 1000;
    const std::vector<char> data = StreamBytes(0, bytes);
    EXPECT_EQ(ring.Write(data.data(), bytes), RingBufferCapacity);
    EXPECT_EQ(log.Messages(), std::vector<std::wstring>{
                                  WriteLine(bytes, RingBufferCapacity, RingBufferCapacity, 0, 0)});
    EXPECT_EQ(ReadBack(RingBufferCapacity), StreamBytes(0, RingBufferCapacity));
}

TEST_F(WriteTest, CapacityWriteAtNonZeroPositionRewritesEverythingInTwoPieces) {
    StartBoth();
    Advance(1000);
    log.Clear();
    EXPECT_EQ(WriteStream(RingBufferCapacity), RingBufferCapacity);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::wstring>{L"TavRingBuffer is full. Data will be overwritten.",
                                         WriteLine(RingBufferCapacity, RingBufferCapacity,
                                                   RingBufferCapacity + 1000, 1000, 0)}));
    // The first 1000 bytes were overwritten: the Reader skips them.
    EXPECT_EQ(ReadBack(RingBufferCapacity), StreamBytes(1000, RingBufferCapacity));
}

TEST_F(WriteTest, WriterWithoutReaderStoresSilently) {
    StartWriter();
    EXPECT_EQ(WriteStream(320), 320);
    StartReader();  // discards, but shows the write succeeded without a logger
    EXPECT_TRUE(log.Contains(L"TavRingBuffer already initialized by Writer."));
}

TEST(WriteWithoutStorageTest, BeforeAnyStartReturnsZeroAndLogsNothing) {
    TavRingBuffer ring;
    char block[16] = {};
    EXPECT_EQ(ring.Write(block, 16), 0);
    RecordingLogger log;
    ASSERT_TRUE(ring.Initialize(nullptr, true, &log));
    // The refused write left nothing behind: only a start's two lines.
    EXPECT_EQ(log.Entries().size(), 2u);
}

}  // namespace
}  // namespace BexoTests
