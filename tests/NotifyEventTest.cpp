// The event-driven Reader: every write sets its event, and a Read that finds
// too little returns nothing and resets it. Hosts make either kind of event
// (a kernel event of either kind on Windows, the library's event API on
// Linux), and the library must treat both alike, so every case runs with a
// manual-reset and an auto-reset event. Looking at an auto-reset event
// consumes its signal, so each look follows the action it checks, or peeks.
#include <thread>
#include <vector>

#include "RingFixture.h"
#include "TestEvent.h"

namespace BexoTests {
namespace {

class NotifyEventTest : public RingTest, public ::testing::WithParamInterface<bool> {
protected:
    TestEvent notify{GetParam()};
};

TEST_P(NotifyEventTest, WriteSetsTheEvent) {
    StartBoth(notify.Handle());
    EXPECT_FALSE(notify.IsSignalled());
    WriteStream(64);
    EXPECT_TRUE(notify.IsSignalled());
}

TEST_P(NotifyEventTest, FullReadLeavesTheEventSet) {
    StartBoth(notify.Handle());
    WriteStream(640);
    char out[640];
    EXPECT_EQ(ring.Read(out, 640, &log), 640);
    EXPECT_TRUE(notify.IsSignalled());
}

TEST_P(NotifyEventTest, ShortReadReturnsNothingConsumesNothingAndResetsTheEvent) {
    StartBoth(notify.Handle());
    WriteStream(100);
    ASSERT_TRUE(notify.Peek());
    log.Clear();
    std::vector<char> out(320, '\x5A');
    EXPECT_EQ(ring.Read(out.data(), 320, &log), 0);
    EXPECT_EQ(log.Messages(), std::vector<std::wstring>{L"Not enough data. Returning."});
    EXPECT_FALSE(notify.IsSignalled());
    EXPECT_EQ(out, std::vector<char>(320, '\x5A'));
    // Nothing was consumed: once enough is there, the oldest bytes come first.
    WriteStream(220);
    EXPECT_TRUE(notify.IsSignalled());
    EXPECT_EQ(ring.Read(out.data(), 320, nullptr), 320);
    EXPECT_EQ(out, StreamBytes(0, 320));
}

TEST_P(NotifyEventTest, ShortReadResetsTheEventEvenWithoutALogger) {
    StartBoth(notify.Handle());
    WriteStream(10);
    char out[20];
    EXPECT_EQ(ring.Read(out, 20, nullptr), 0);
    EXPECT_FALSE(notify.IsSignalled());
}

TEST_P(NotifyEventTest, WriterStopForgetsTheEventUntilTheReaderStartsAgain) {
    StartBoth(notify.Handle());
    ring.Uninitialize(false);
    StartWriter();
    WriteStream(100);
    EXPECT_FALSE(notify.IsSignalled());
    // Without the event, reads are partial again.
    log.Clear();
    std::vector<char> out(320);
    EXPECT_EQ(ring.Read(out.data(), 320, &log), 100);
    EXPECT_EQ(log.Messages().front(), L"Not enough data.");

    ASSERT_TRUE(ring.Initialize(notify.Handle(), true, &log));
    WriteStream(640);
    EXPECT_TRUE(notify.IsSignalled());
}

TEST_P(NotifyEventTest, RequestAboveTheCapacityIsNeverMetButItsOverrunRepairStays) {
    StartBoth(notify.Handle());
    Advance(RingBufferCapacity + 100);
    std::vector<char> out(RingBufferCapacity + 1);
    log.Clear();
    EXPECT_EQ(ring.Read(out.data(), RingBufferCapacity + 1, &log), 0);
    EXPECT_EQ(log.Messages(), std::vector<std::wstring>{L"Not enough data. Returning."});
    log.Clear();
    EXPECT_EQ(ring.Read(out.data(), 10, &log), 10);
    out.resize(10);
    EXPECT_EQ(out, StreamBytes(100, 10));
    EXPECT_EQ(log.Last(), ReadLine(10, 10, RingBufferCapacity + 100, 100, 110));
}

TEST_P(NotifyEventTest, ReaderWaitingOnTheEventIsWokenByAWriteFromAnotherThread) {
    StartBoth(notify.Handle());
    std::thread writer([this] { WriteStream(640); });
    EXPECT_TRUE(notify.Wait(10000));
    writer.join();
    char out[640];
    EXPECT_EQ(ring.Read(out, 640, nullptr), 640);
}

INSTANTIATE_TEST_SUITE_P(ManualAndAutoReset, NotifyEventTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ManualReset" : "AutoReset";
                         });

}  // namespace
}  // namespace BexoTests

#if !defined(_WIN32)
namespace BexoTests {
namespace {

// The event API that Linux hosts use in place of kernel events.
TEST(EventApiTest, WaitReportsSignalTimeOutAndBadHandle) {
    void* event = TavEventCreate(false);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(TavEventWait(event, 0), 0);
    TavEventSet(event);
    EXPECT_EQ(TavEventWait(event, 0), 1);
    EXPECT_EQ(TavEventWait(event, 0), 0);  // auto-reset: consumed
    EXPECT_EQ(TavEventWait(nullptr, 0), -1);
    TavEventDestroy(event);

    void* manual = TavEventCreate(true);
    TavEventSet(manual);
    EXPECT_EQ(TavEventWait(manual, -1), 1);
    EXPECT_EQ(TavEventWait(manual, 10), 1);  // manual-reset: stays signalled
    TavEventDestroy(manual);
}

}  // namespace
}  // namespace BexoTests
#endif
