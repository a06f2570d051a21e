// A Writer thread and a Reader thread streaming through one ring, in each
// reader mode, checked byte for byte. The Writer keeps its lead below the
// capacity, so nothing may be overwritten: every byte must arrive once, in
// order.
#include <atomic>
#include <chrono>
#include <future>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RingFixture.h"
#include "TestEvent.h"

namespace BexoTests {
namespace {

using Clock = std::chrono::steady_clock;

// Read polls without pausing, Read2 blocks inside the ring, and NotifyEvent calls Read and waits
// on the event whenever that returns nothing.
enum class Mode { Read, Read2, NotifyEvent };

std::string ModeName(Mode mode) {
    switch (mode) {
        case Mode::Read:
            return "Read";
        case Mode::Read2:
            return "Read2";
        // A new Mode needs its own case: here it would be named NotifyEvent too, and test names
        // must be unique.
        default:
            return "NotifyEvent";
    }
}

void PrintTo(Mode mode, std::ostream* out) { *out << ModeName(mode); }

class StreamTest : public ::testing::TestWithParam<Mode> {
protected:
    static constexpr std::int64_t Total = 64LL * 1024 * 1024;
    // Writer checks its lead before a block, so the lead can exceed this by up to 8192 bytes. Half
    // the capacity must leave room for that, or bytes would be overwritten.
    static constexpr std::int64_t MaxLead = RingBufferCapacity / 2;

    TavRingBuffer ring;
    TestEvent notify{false};
    std::atomic<std::int64_t> consumed{0};
    std::atomic<bool> abort{false};

    void Writer() {
        // A fixed seed makes the block sizes repeatable; the Reader uses another, so the two
        // sequences differ.
        std::mt19937 random(1);
        std::int64_t position = 0;
        while (position < Total && !abort) {
            if (position - consumed.load() > MaxLead) {
                std::this_thread::yield();
                continue;
            }
            // 1 to 8192 bytes, cut at the end so that the stream stops exactly at Total.
            const int block =
                static_cast<int>(std::min<std::int64_t>(1 + random() % 8192, Total - position));
            const std::vector<char> bytes = StreamBytes(position, block);
            ASSERT_EQ(ring.Write(bytes.data(), block), block);
            position += block;
        }
    }

    // Returns the first stream position whose byte was wrong, or Total.
    std::int64_t Reader(Mode mode) {
        std::mt19937 random(2);
        std::vector<char> buffer(8192);
        std::int64_t position = 0;
        while (position < Total && !abort) {
            const int want =
                static_cast<int>(std::min<std::int64_t>(1 + random() % 8192, Total - position));
            int got = 0;
            if (mode == Mode::Read2) {
                // Returns the full count for silence as well, so silence is caught by the pattern
                // check below and not by this count.
                got = ring.Read2(buffer.data(), want, nullptr);
                EXPECT_EQ(got, want);
            } else {
                got = ring.Read(buffer.data(), want, nullptr);
                if (got == 0 && mode == Mode::NotifyEvent) {
                    // A bounded wait: a signal that is missed costs a delay and not a hang.
                    notify.Wait(100);
                }
            }
            // With got = 0 this gives -1, and the loop tries again at the same position.
            const int wrong = FirstMismatch(buffer.data(), position, got);
            if (wrong >= 0) {
                return position + wrong;
            }
            position += got;
            // Published only after the bytes were taken and checked; this is what lets the Writer
            // go on.
            consumed = position;
        }
        return position;
    }
};

TEST_P(StreamTest, EveryByteArrivesOnceAndInOrder) {
    const Mode mode = GetParam();
    ASSERT_TRUE(
        ring.Initialize(mode == Mode::NotifyEvent ? notify.Handle() : nullptr, true, nullptr));
    ASSERT_TRUE(ring.Initialize(nullptr, false, nullptr));
    auto writer = std::async(std::launch::async, [this] { Writer(); });
    auto reader = std::async(std::launch::async, [this, mode] { return Reader(mode); });
    if (reader.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "stream stalled at " << consumed.load() << " of " << Total;
        // Set before the stop, so that both loops end instead of going on with a stopped ring.
        abort = true;
        ring.Uninitialize(false);  // ends a waiting Read2
    }
    const std::int64_t reached = reader.get();
    abort = true;  // a Reader that stopped early must not leave the Writer waiting
    writer.get();
    EXPECT_EQ(reached, Total) << "first wrong or missing byte";
}

INSTANTIATE_TEST_SUITE_P(Modes, StreamTest,
                         ::testing::Values(Mode::Read, Mode::Read2, Mode::NotifyEvent),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return ModeName(info.param);
                         });

}  // namespace
}  // namespace BexoTests
