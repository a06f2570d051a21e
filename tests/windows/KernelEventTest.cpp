// The Reader's notify event and Read2's waits, with real kernel events.
#include <windows.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "RingFixture.h"

namespace BexoTests {
namespace {

// An event as a Windows host makes one and hands it to Initialize2.
class KernelEvent {
public:
    explicit KernelEvent(bool manualReset)
        : _handle(CreateEventA(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr)) {}
    ~KernelEvent() { CloseHandle(_handle); }
    KernelEvent(const KernelEvent&) = delete;
    KernelEvent& operator=(const KernelEvent&) = delete;

    HANDLE Handle() const { return _handle; }
    // Polls without waiting. This consumes the signal of an auto-reset event,
    // so each check below follows its own action.
    bool IsSet() const { return WaitForSingleObject(_handle, 0) == WAIT_OBJECT_0; }

private:
    HANDLE _handle;
};

// Hosts make either kind of event; the library must treat both alike.
class NotifyEventTest : public RingTest, public ::testing::WithParamInterface<bool> {
protected:
    KernelEvent notify{GetParam()};
};

TEST_P(NotifyEventTest, WriteSetsIt) {
    StartBoth(notify.Handle());
    ASSERT_FALSE(notify.IsSet());
    ASSERT_EQ(WriteStream(640), 640);
    EXPECT_TRUE(notify.IsSet());
}

TEST_P(NotifyEventTest, ShortReadResetsIt) {
    StartBoth(notify.Handle());
    ASSERT_EQ(WriteStream(100), 100);
    char block[640];
    EXPECT_EQ(ring.Read(block, 640, &log), 0);
    EXPECT_EQ(log.Last(), L"Not enough data. Returning.");
    EXPECT_FALSE(notify.IsSet());
}

TEST_P(NotifyEventTest, WriterStopClearsItUntilTheReaderStartsAgain) {
    StartBoth(notify.Handle());
    ring.Uninitialize(false);
    ResetEvent(notify.Handle());
    StartWriter();
    ASSERT_EQ(WriteStream(640), 640);
    EXPECT_FALSE(notify.IsSet());

    ASSERT_TRUE(ring.Initialize(notify.Handle(), true, &log));
    ASSERT_EQ(WriteStream(640), 640);
    EXPECT_TRUE(notify.IsSet());
}

INSTANTIATE_TEST_SUITE_P(ManualAndAutoReset, NotifyEventTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ManualReset" : "AutoReset";
                         });

TEST_F(RingTest, FullReadLeavesTheNotifyEventSet) {
    KernelEvent notify(true);
    StartBoth(notify.Handle());
    ASSERT_EQ(WriteStream(640), 640);
    char block[640];
    EXPECT_EQ(ring.Read(block, 640, &log), 640);
    EXPECT_TRUE(notify.IsSet());
}

// Read2 on another thread, bounded: if it does not return in time, stopping
// both roles sets the terminate event, which ends any wait, so the test fails
// instead of hanging.
class BlockingReadTest : public RingTest {
protected:
    static constexpr auto Deadline = std::chrono::seconds(10);

    void SetUp() override {
        StartBoth();
        data.assign(640, '\x5A');
        pending =
            std::async(std::launch::async, [this] { return ring.Read2(data.data(), 640, &log); });
    }

    void TearDown() override {
        if (pending.valid() &&
            pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ring.Uninitialize(false);
            ring.Uninitialize(true);
            pending.wait();
        }
    }

    // True once Read2 has released the lock to wait for a write or a stop.
    bool WaitsForData() {
        const auto end = std::chrono::steady_clock::now() + Deadline;
        while (!log.Contains(L"Not enough data. Waiting for new data...")) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    bool Returned() { return pending.wait_for(Deadline) == std::future_status::ready; }

    std::vector<char> data;
    std::future<int> pending;
};

TEST_F(BlockingReadTest, WriteWakesIt) {
    ASSERT_TRUE(WaitsForData());
    ASSERT_EQ(WriteStream(640), 640);
    ASSERT_TRUE(Returned());
    EXPECT_EQ(pending.get(), 640);
    EXPECT_EQ(data, StreamBytes(0, 640));
    EXPECT_TRUE(log.Contains(L"New data event received."));
}

TEST_F(BlockingReadTest, StopWakesItWithSilence) {
    ASSERT_TRUE(WaitsForData());
    ring.Uninitialize(false);
    ASSERT_TRUE(Returned());
    EXPECT_EQ(pending.get(), 640);
    EXPECT_EQ(data, std::vector<char>(640, '\0'));
    EXPECT_TRUE(log.Contains(L"Terminate event received."));
}

}  // namespace
}  // namespace BexoTests
