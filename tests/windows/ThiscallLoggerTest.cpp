// ILogger::Log as a host built by another compiler sees it: the first entry
// of the object's virtual table, called with the member calling convention of
// 32-bit Windows, thiscall (the object in ECX, the arguments on the stack,
// removed by the callee).
#include <string>
#include <vector>

#include "RingFixture.h"

namespace BexoTests {
namespace {

// A logger laid out by hand the way such a host's compiler lays it out: a
// pointer to a table whose first entry is Log, here a free function declared
// thiscall. Had the library called it any other way, the object pointer
// would be wrong, the arguments shifted, or the stack left unbalanced.
struct ForeignLogger;
using ForeignLog = int(__thiscall*)(ForeignLogger* self, int level, const wchar_t* moduleName,
                                    const wchar_t* message, const wchar_t* className,
                                    const wchar_t* functionName, int line);

struct ForeignCall {
    ForeignLogger* self;
    int level;
    std::wstring module;
    std::wstring message;
    std::wstring className;
    std::wstring function;
    int line;
};

struct ForeignLogger {
    const ForeignLog* table;
    std::vector<ForeignCall> calls;
};

int __thiscall ForeignLogImpl(ForeignLogger* self, int level, const wchar_t* moduleName,
                              const wchar_t* message, const wchar_t* className,
                              const wchar_t* functionName, int line) {
    self->calls.push_back({self, level, moduleName, message, className, functionName, line});
    return 0;
}

const ForeignLog foreignTable[] = {ForeignLogImpl};

TEST(ThiscallLoggerTest, LogIsCalledThroughTheFirstSlotWithThiscall) {
    ForeignLogger foreign{foreignTable, {}};
    auto* logger = reinterpret_cast<ILogger*>(&foreign);
    TavRingBuffer ring;

    // Through the stored logger (the lifecycle and Write messages) and through
    // the logger of a call (Read), the two ways the library logs.
    ASSERT_TRUE(ring.Initialize(nullptr, true, logger));
    ASSERT_TRUE(ring.Initialize(nullptr, false, nullptr));
    const std::vector<char> block = StreamBytes(0, 320);
    ASSERT_EQ(ring.Write(block.data(), 320), 320);
    char out[320];
    ASSERT_EQ(ring.Read(out, 320, logger), 320);
    char none[8];
    EXPECT_EQ(ring.Read(nullptr, 8, logger), 0);
    EXPECT_EQ(ring.Read(none, -1, logger), 0);

    ASSERT_FALSE(foreign.calls.empty());
    for (const ForeignCall& call : foreign.calls) {
        EXPECT_EQ(call.self, &foreign);
        EXPECT_TRUE(call.level == 0 || call.level == 2) << call.level;
        EXPECT_EQ(call.module, L"BexoAudio");
        EXPECT_EQ(call.className, L"TavRingBuffer");
        EXPECT_GT(call.line, 0);
    }
    const std::vector<ForeignCall>& calls = foreign.calls;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3].message, ReadLine(320, 320, 320, 320, 320));
    EXPECT_EQ(calls[calls.size() - 3].function, L"TavRead");
    EXPECT_EQ(calls[calls.size() - 2].message, L"Invalid argument (data).");
    EXPECT_EQ(calls[calls.size() - 2].level, 0);
    EXPECT_EQ(calls[calls.size() - 1].message, L"Invalid argument (bytes).");
    bool sawWriteTrace = false;
    for (const ForeignCall& call : calls) {
        sawWriteTrace = sawWriteTrace || (call.message == WriteLine(320, 320, 320, 320, 0) &&
                                          call.function == L"TavWrite" && call.level == 2);
    }
    EXPECT_TRUE(sawWriteTrace);
}

}  // namespace
}  // namespace BexoTests
