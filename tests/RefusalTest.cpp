// Bad arguments and missing roles: each transfer refuses with 0 and exactly
// one message, copies nothing and leaves the caller's buffer untouched. The
// checks run in a fixed order (data pointer, count, role), so the first
// failing one decides.
#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "RingFixture.h"

namespace BexoTests {
namespace {

using Velmor::Capture::Internal::LogLevel;

enum class Operation { Write, Read, Read2 };

struct RefusalCase {
    const char* name;
    Operation operation;
    bool nullData;
    int bytes;
    bool reader;
    bool writer;
    const wchar_t* message;
    LogLevel level;
};

// Without it GoogleTest prints a case byte by byte, padding included, and
// Valgrind reports the read of those uninitialized bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

const wchar_t* FunctionLabel(Operation operation) {
    switch (operation) {
        case Operation::Write:
            return L"TavWrite";
        case Operation::Read:
            return L"TavRead";
        default:
            return L"TavRead2";
    }
}

class RefusalTest : public RingTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, RefusesWithOneMessageAndTouchesNothing) {
    const RefusalCase& c = GetParam();
    // The Reader's start brings the logger Write reports to; the Reader
    // stops again where the case wants none (Read and Read2 report to the
    // logger of the call).
    StartReader();
    if (c.writer) {
        StartWriter();
        WriteStream(64);
    }
    if (!c.reader) {
        ring.Uninitialize(true);
    }
    RecordingLogger callLog;
    RecordingLogger& expectedLog = c.operation == Operation::Write ? log : callLog;
    log.Clear();

    std::vector<char> buffer(64, '\x5A');
    char* data = c.nullData ? nullptr : buffer.data();
    int result = -1;
    switch (c.operation) {
        case Operation::Write:
            result = ring.Write(data, c.bytes);
            break;
        case Operation::Read:
            result = ring.Read(data, c.bytes, &callLog);
            break;
        case Operation::Read2:
            result = ring.Read2(data, c.bytes, &callLog);
            break;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(buffer, std::vector<char>(64, '\x5A'));
    const std::vector<LogEntry> entries = expectedLog.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, c.message);
    EXPECT_EQ(entries[0].level, c.level);
    EXPECT_EQ(entries[0].function, FunctionLabel(c.operation));

    // Nothing was stored or consumed.
    if (c.reader && c.writer) {
        std::vector<char> all(128);
        EXPECT_EQ(ring.Read(all.data(), 128, nullptr), 64);
        all.resize(64);
        EXPECT_EQ(all, StreamBytes(0, 64));
    }
}

constexpr LogLevel Error = LogLevel::Error;
constexpr LogLevel Info = LogLevel::Info;
constexpr int AboveCapacity = RingBufferCapacity + 1;

INSTANTIATE_TEST_SUITE_P(
    Transfers, RefusalTest,
    ::testing::Values(
        // Write: "Nothing to write." is the one refusal at Info level.
        RefusalCase{"WriteNullData", Operation::Write, true, 0, true, true,
                    L"Invalid argument (data).", Error},
        RefusalCase{"WriteZero", Operation::Write, false, 0, true, false, L"Nothing to write.",
                    Info},
        RefusalCase{"WriteNegative", Operation::Write, false, -5, true, true,
                    L"Invalid argument (bytes).", Error},
        RefusalCase{"WriteMinimumInt", Operation::Write, false, INT_MIN, true, true,
                    L"Invalid argument (bytes).", Error},
        RefusalCase{"WriteNoWriter", Operation::Write, false, 64, true, false,
                    L"TavRingBuffer not initialized by Writer.", Error},
        // Read.
        RefusalCase{"ReadNullData", Operation::Read, true, 0, false, false,
                    L"Invalid argument (data).", Error},
        RefusalCase{"ReadZero", Operation::Read, false, 0, false, false,
                    L"Invalid argument (bytes).", Error},
        RefusalCase{"ReadNegative", Operation::Read, false, -1, true, true,
                    L"Invalid argument (bytes).", Error},
        RefusalCase{"ReadMinimumInt", Operation::Read, false, INT_MIN, true, true,
                    L"Invalid argument (bytes).", Error},
        RefusalCase{"ReadNoReader", Operation::Read, false, 64, false, true,
                    L"TavRingBuffer not initialized by Reader.", Error},
        // Read2: a count above the capacity could never be met and would
        // otherwise wait until a stop, so it is refused at once.
        RefusalCase{"Read2NullData", Operation::Read2, true, 64, true, true,
                    L"Invalid argument (data).", Error},
        RefusalCase{"Read2Zero", Operation::Read2, false, 0, true, true,
                    L"Invalid argument (bytes).", Error},
        RefusalCase{"Read2Negative", Operation::Read2, false, -640, true, true,
                    L"Invalid argument (bytes).", Error},
        RefusalCase{"Read2AboveCapacity", Operation::Read2, false, AboveCapacity, true, true,
                    L"Invalid argument (bytes).", Error},
        RefusalCase{"Read2MaximumInt", Operation::Read2, false, INT_MAX, true, true,
                    L"Invalid argument (bytes).", Error},
        RefusalCase{"Read2AboveCapacityNoReader", Operation::Read2, false, AboveCapacity, false,
                    true, L"Invalid argument (bytes).", Error}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace BexoTests
