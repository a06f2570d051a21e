// Bad arguments and missing roles: each transfer refuses with 0 and exactly
// one message, copies nothing and leaves the caller's buffer untouched. The
// checks run in a fixed order (data pointer, count, role), so the first
// failing one decides. TavGetLastRefusal then tells the calling thread why,
// with the message that was logged.
#include <chrono>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "RingFixture.h"
#include "TestEvent.h"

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
    std::int32_t refusal;  // what TavGetLastRefusal tells after the call
};

// Sets the calling thread's code to one no transfer sets, so that a check of
// the code after a call sees what that call recorded, not an earlier one's.
void MarkRefusal() {
    ASSERT_EQ(TavGetStatus(nullptr), 0);
    ASSERT_EQ(TavGetLastRefusal(), TAV_REFUSAL_STATUS);
}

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
    MarkRefusal();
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
    // The code of the message logged, and that message as its text; a Write
    // of nothing is no refusal and has no text.
    EXPECT_EQ(TavGetLastRefusal(), c.refusal);
    EXPECT_EQ(std::wstring(TavGetRefusalMessage(c.refusal)),
              c.refusal == TAV_REFUSAL_NONE ? L"" : c.message);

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
                    L"Invalid argument (data).", Error, TAV_REFUSAL_DATA},
        RefusalCase{"WriteZero", Operation::Write, false, 0, true, false, L"Nothing to write.",
                    Info, TAV_REFUSAL_NONE},
        RefusalCase{"WriteNegative", Operation::Write, false, -5, true, true,
                    L"Invalid argument (bytes).", Error, TAV_REFUSAL_BYTES},
        RefusalCase{"WriteMinimumInt", Operation::Write, false, INT_MIN, true, true,
                    L"Invalid argument (bytes).", Error, TAV_REFUSAL_BYTES},
        RefusalCase{"WriteNoWriter", Operation::Write, false, 64, true, false,
                    L"TavRingBuffer not initialized by Writer.", Error,
                    TAV_REFUSAL_WRITER_NOT_STARTED},
        // Read.
        RefusalCase{"ReadNullData", Operation::Read, true, 0, false, false,
                    L"Invalid argument (data).", Error, TAV_REFUSAL_DATA},
        RefusalCase{"ReadZero", Operation::Read, false, 0, false, false,
                    L"Invalid argument (bytes).", Error, TAV_REFUSAL_BYTES},
        RefusalCase{"ReadNegative", Operation::Read, false, -1, true, true,
                    L"Invalid argument (bytes).", Error, TAV_REFUSAL_BYTES},
        RefusalCase{"ReadMinimumInt", Operation::Read, false, INT_MIN, true, true,
                    L"Invalid argument (bytes).", Error, TAV_REFUSAL_BYTES},
        RefusalCase{"ReadNoReader", Operation::Read, false, 64, false, true,
                    L"TavRingBuffer not initialized by Reader.", Error,
                    TAV_REFUSAL_READER_NOT_STARTED},
        // Read2: a count above the capacity could never be met and would
        // otherwise wait until a stop, so it is refused at once.
        RefusalCase{"Read2NullData", Operation::Read2, true, 64, true, true,
                    L"Invalid argument (data).", Error, TAV_REFUSAL_DATA},
        RefusalCase{"Read2Zero", Operation::Read2, false, 0, true, true,
                    L"Invalid argument (bytes).", Error, TAV_REFUSAL_BYTES},
        RefusalCase{"Read2Negative", Operation::Read2, false, -640, true, true,
                    L"Invalid argument (bytes).", Error, TAV_REFUSAL_BYTES},
        RefusalCase{"Read2AboveCapacity", Operation::Read2, false, AboveCapacity, true, true,
                    L"Invalid argument (bytes).", Error, TAV_REFUSAL_BYTES},
        RefusalCase{"Read2MaximumInt", Operation::Read2, false, INT_MAX, true, true,
                    L"Invalid argument (bytes).", Error, TAV_REFUSAL_BYTES},
        RefusalCase{"Read2AboveCapacityNoReader", Operation::Read2, false, AboveCapacity, false,
                    true, L"Invalid argument (bytes).", Error, TAV_REFUSAL_BYTES}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Calls that move no data without being refused, and the silence Read2
// delivers for a Reader not started: each sets the calling thread's code.
struct NothingMovedCase {
    const char* name;
    // Starts on ring what the case needs and makes the call; its result.
    int (*call)(TavRingBuffer& ring, ILogger* logger, void* notifyEvent, char* data);
    int result;
    std::int32_t refusal;
};

void PrintTo(const NothingMovedCase& c, std::ostream* out) { *out << c.name; }

class NothingMovedTest : public RingTest, public ::testing::WithParamInterface<NothingMovedCase> {
protected:
    TestEvent notify;
};

TEST_P(NothingMovedTest, SetsTheCodeOfWhatHappened) {
    const NothingMovedCase& c = GetParam();
    std::vector<char> buffer(64, '\x5A');
    MarkRefusal();
    EXPECT_EQ(c.call(ring, &log, notify.Handle(), buffer.data()), c.result);
    EXPECT_EQ(TavGetLastRefusal(), c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, NothingMovedTest,
    ::testing::Values(NothingMovedCase{"ReadFindsNothing",
                                       [](TavRingBuffer& ring, ILogger* logger, void*, char* data) {
                                           ring.Initialize(nullptr, true, logger);
                                           return ring.Read(data, 64, logger);
                                       },
                                       0, TAV_REFUSAL_NONE},
                      NothingMovedCase{
                          "ReadTooLittleWithNotifyEvent",
                          [](TavRingBuffer& ring, ILogger* logger, void* notify, char* data) {
                              ring.Initialize(notify, true, logger);
                              ring.Initialize(nullptr, false, nullptr);
                              ring.Write(data, 8);
                              return ring.Read(data, 64, logger);
                          },
                          0, TAV_REFUSAL_NONE},
                      NothingMovedCase{"Read2SilenceWithoutWriter",
                                       [](TavRingBuffer& ring, ILogger* logger, void*, char* data) {
                                           ring.Initialize(nullptr, true, logger);
                                           return ring.Read2(data, 32, logger);
                                       },
                                       32, TAV_REFUSAL_NONE},
                      NothingMovedCase{"Read2SilenceBeforeAnyStart",
                                       [](TavRingBuffer& ring, ILogger* logger, void*, char* data) {
                                           return ring.Read2(data, 64, logger);
                                       },
                                       64, TAV_REFUSAL_READER_NOT_STARTED},
                      NothingMovedCase{"Read2SilenceReaderStopped",
                                       [](TavRingBuffer& ring, ILogger* logger, void*, char* data) {
                                           ring.Initialize(nullptr, true, logger);
                                           ring.Initialize(nullptr, false, nullptr);
                                           ring.Uninitialize(true);
                                           return ring.Read2(data, 64, logger);
                                       },
                                       64, TAV_REFUSAL_READER_NOT_STARTED}),
    [](const ::testing::TestParamInfo<NothingMovedCase>& info) { return info.param.name; });

using RefusalCodeTest = RingTest;

TEST_F(RefusalCodeTest, ACallThatMovesDataLeavesTheCodeAndAReadThatFindsNothingSetsNone) {
    StartBoth();
    EXPECT_EQ(ring.Write(nullptr, 640), 0);
    ASSERT_EQ(TavGetLastRefusal(), TAV_REFUSAL_DATA);
    // The hot path records nothing: a successful pair leaves the code.
    ASSERT_EQ(WriteStream(640), 640);
    std::vector<char> out(640);
    ASSERT_EQ(ring.Read2(out.data(), 640, nullptr), 640);
    EXPECT_EQ(TavGetLastRefusal(), TAV_REFUSAL_DATA);
    EXPECT_EQ(ring.Read(out.data(), 640, nullptr), 0);
    EXPECT_EQ(TavGetLastRefusal(), TAV_REFUSAL_NONE);
}

// Each thread has its code: a refusal on one, and a Read2 that a stop ends
// with silence on another, change nothing on the first.
TEST_F(RefusalCodeTest, EachThreadHasItsOwnCode) {
    StartBoth();
    EXPECT_EQ(ring.Write(nullptr, 640), 0);
    ASSERT_EQ(TavGetLastRefusal(), TAV_REFUSAL_DATA);

    struct Codes {
        std::int32_t atStart, afterRefusal, afterSilence;
    };
    auto reader = std::async(std::launch::async, [this] {
        Codes codes{};
        codes.atStart = TavGetLastRefusal();
        char byte = 0;
        ring.Read(&byte, -1, nullptr);
        codes.afterRefusal = TavGetLastRefusal();
        std::vector<char> out(640);
        ring.Read2(out.data(), 640, nullptr);  // waits until the Writer stops
        codes.afterSilence = TavGetLastRefusal();
        return codes;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!log.Contains(L"Not enough data. Waiting for new data...") &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(TavGetLastRefusal(), TAV_REFUSAL_DATA);
    ring.Uninitialize(false);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const Codes codes = reader.get();
    EXPECT_EQ(codes.atStart, TAV_REFUSAL_NONE);
    EXPECT_EQ(codes.afterRefusal, TAV_REFUSAL_BYTES);
    EXPECT_EQ(codes.afterSilence, TAV_REFUSAL_NONE);
    EXPECT_EQ(TavGetLastRefusal(), TAV_REFUSAL_DATA);
}

// A call made from inside a refusal's message is the same thread's: the
// refused call records its own code after the message, so it is what the
// host reads when the call returns.
class CallingLogger : public ILogger {
public:
    int Log(LogLevel, const wchar_t*, const wchar_t* message, const wchar_t*, const wchar_t*,
            int) override {
        if (ring != nullptr && std::wcscmp(message, L"Invalid argument (data).") == 0) {
            char byte = 0;
            ring->Read(&byte, 0, nullptr);
            inner = TavGetLastRefusal();
        }
        return 0;
    }
    TavRingBuffer* ring = nullptr;
    std::int32_t inner = -1;
};

TEST_F(RefusalCodeTest, ACallFromInsideTheMessageLeavesTheRefusedCallsCode) {
    CallingLogger calling;
    ASSERT_TRUE(ring.Initialize(nullptr, true, &calling));
    calling.ring = &ring;
    EXPECT_EQ(ring.Write(nullptr, 640), 0);
    EXPECT_EQ(calling.inner, TAV_REFUSAL_BYTES);
    EXPECT_EQ(TavGetLastRefusal(), TAV_REFUSAL_DATA);
    calling.ring = nullptr;
    ring.Uninitialize(true);
}

// The texts of the codes the cases above do not log, as the header gives
// them; none is null.
TEST(RefusalMessageTest, EachCodeHasItsMessageAndAnyOtherValueNone) {
    const struct {
        std::int32_t refusal;
        const wchar_t* message;
    } known[] = {
        {TAV_REFUSAL_INFO, L"Invalid argument (info)."},
        {TAV_REFUSAL_NOT_INITIALIZED, L"TavRingBuffer not initialized at all."},
        {TAV_REFUSAL_OUT_OF_MEMORY, L"Out of memory."},
        {TAV_REFUSAL_COPY_FAILED, L"memcpy_s failed."},
        {TAV_REFUSAL_TOO_MANY_WAITERS, L"Too many calls waiting in Read2."},
        {TAV_REFUSAL_WAIT_FAILED, L"WaitForSingleObjects failed."},
        {TAV_REFUSAL_STATUS, L"Invalid argument (status)."},
    };
    for (const auto& k : known) {
        EXPECT_EQ(std::wstring(TavGetRefusalMessage(k.refusal)), k.message) << k.refusal;
    }
    for (const std::int32_t other :
         {TAV_REFUSAL_NONE, -1, TAV_REFUSAL_STATUS + 1, INT32_MIN, INT32_MAX}) {
        const wchar_t* message = TavGetRefusalMessage(other);
        ASSERT_NE(message, nullptr) << other;
        EXPECT_EQ(std::wstring(message), L"") << other;
    }
}

}  // namespace
}  // namespace BexoTests
