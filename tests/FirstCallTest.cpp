// The first calls of a process: the one object is built once, by whichever
// call comes first, even when several threads race to it. A program of its
// own, since only the first calls of a process show this.
#include <TavRingBuffer.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "RecordingLogger.h"

namespace BexoTests {
namespace {

using Velmor::Capture::Internal::IRingBuffer;
using Velmor::Capture::Internal::TavRingBuffer;

// Asking for the status builds nothing: the racing calls below are still
// the ones that build the object.
TEST(FirstCallTest, StatusBeforeAnyOtherCallIsAllZeros) {
    TavStatus status;
    std::memset(&status, 0xEE, sizeof status);
    status.structSize = sizeof status;
    ASSERT_EQ(TavGetStatus(&status), 1);
    TavStatus zeros;
    std::memset(&zeros, 0, sizeof zeros);
    zeros.structSize = sizeof zeros;
    EXPECT_EQ(std::memcmp(&status, &zeros, sizeof status), 0);
}

TEST(FirstCallTest, RacingFirstCallsBuildOneObjectAndAnEarlyWriteIsRefusedSilently) {
    constexpr int threads = 8;
    std::vector<IRingBuffer*> seen(threads, nullptr);
    std::vector<int> written(threads, -1);
    std::vector<std::thread> racers;
    for (int i = 0; i < threads; ++i) {
        racers.emplace_back([&, i] {
            if (i % 2 == 0) {
                const char block[16] = {};
                written[i] = ::Write(block, 16);  // no Writer started yet
            }
            seen[i] = &TavRingBuffer::Instance();
        });
    }
    for (std::thread& racer : racers) {
        racer.join();
    }
    for (int i = 0; i < threads; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        if (i % 2 == 0) {
            EXPECT_EQ(written[i], 0);
        }
    }
    // The refused writes counted nothing; a Read2 before any start already
    // delivers silence, and counts it.
    TavStatus status{};
    status.structSize = sizeof status;
    ASSERT_EQ(TavGetStatus(&status), 1);
    EXPECT_EQ(status.flags, 0u);
    EXPECT_EQ(status.capacity, 0);
    EXPECT_EQ(status.totalWritten, 0);
    char silence[64];
    TavReadInfo info{};
    info.structSize = sizeof info;
    EXPECT_EQ(TavRead2Ex(silence, 64, -1, &info, nullptr), 64);
    EXPECT_EQ(info.outcome, TAV_READ_SILENCE_NOT_STARTED);
    EXPECT_EQ(info.silenceBytes, 64);
    ASSERT_EQ(TavGetStatus(&status), 1);
    EXPECT_EQ(status.totalSilence, 64);
    EXPECT_EQ(status.totalWritten, 0);

    // The refused writes reached nobody and stored nothing: a Reader start
    // now allocates the storage and logs only its own two lines.
    RecordingLogger log;
    ASSERT_TRUE(::Initialize(true, &log));
    EXPECT_EQ(log.Messages(), (std::vector<std::wstring>{L"Initializing TavRingBuffer by Reader...",
                                                         L"TavRingBuffer initialized by Reader."}));
    ::Uninitialize(true);
}

}  // namespace
}  // namespace BexoTests
