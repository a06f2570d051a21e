// The first calls of a process: the one object is built once, by whichever
// call comes first, even when several threads race to it. A program of its
// own, since only the first calls of a process show this.
#include <TavRingBuffer.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "RecordingLogger.h"

namespace BexoTests {
namespace {

using Velmor::Capture::Internal::IRingBuffer;
using Velmor::Capture::Internal::TavRingBuffer;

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
