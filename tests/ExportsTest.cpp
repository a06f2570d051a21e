// The plain exports and the singleton: they reach one object and behave as
// its operations do.
#include <TavRingBuffer.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingLogger.h"
#include "TraceFormat.h"

namespace BexoTests {
namespace {

using Velmor::Capture::Internal::IRingBuffer;
using Velmor::Capture::Internal::TavRingBuffer;

// Every test leaves both roles stopped, since they share the one object.
class ExportsTest : public ::testing::Test {
protected:
    void TearDown() override {
        ::Uninitialize(false);
        ::Uninitialize(true);
    }
    RecordingLogger log;
};

TEST_F(ExportsTest, InitializeAndInitialize2WithoutEventHaveTheSameEffect) {
    ASSERT_TRUE(::Initialize(true, &log));
    const std::vector<std::wstring> first = log.Messages();
    ::Uninitialize(true);
    RecordingLogger second;
    ASSERT_TRUE(::Initialize2(nullptr, true, &second));
    EXPECT_EQ(second.Messages(), first);
    ::Uninitialize(true);  // before the logger it stored goes away
}

TEST_F(ExportsTest, ExportsAndInstanceShareTheCounters) {
    ASSERT_TRUE(::Initialize(true, &log));
    ASSERT_TRUE(::Initialize(false, nullptr));
    IRingBuffer& ring = TavRingBuffer::Instance();
    EXPECT_EQ(&ring, &TavRingBuffer::Instance());
    const char data[300] = {1, 2, 3};
    EXPECT_EQ(::Write(data, 100), 100);
    EXPECT_EQ(ring.Write(data, 200), 200);
    EXPECT_EQ(log.Last(), WriteLine(200, 200, 300, 300, 0));
    char out[300];
    EXPECT_EQ(ring.Read(out, 50, nullptr), 50);
    EXPECT_EQ(::Read2(out, 250, &log), 250);
    EXPECT_EQ(log.Last(), ReadLine(250, 250, 300, 300, 300));
    EXPECT_EQ(out[0], 0);  // byte 50 of the stream
    EXPECT_EQ(::Read(out, 10, &log), 0);
}

// The loaded library, the header and project(VERSION) tell one version.
TEST(VersionTest, LoadedLibraryHeaderAndProjectAgree) {
    const uint32_t version = ::TavGetVersion();
    EXPECT_EQ(version, static_cast<uint32_t>(BEXO_TAV_VERSION));
    const std::string dotted = std::to_string(version >> 16) + "." +
                               std::to_string((version >> 8) & 0xff) + "." +
                               std::to_string(version & 0xff);
    EXPECT_EQ(dotted, BEXO_PROJECT_VERSION);
}

}  // namespace
}  // namespace BexoTests
