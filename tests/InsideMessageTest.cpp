// A logger may call the library from inside a message: the lock is
// recursive, and such a call takes effect at once. The call that logged the
// message must then go on from the ring as that call left it, never from
// what it read before: a Write that crosses the end copies its pieces from
// the write position as it is after "is full", a Read takes its count again
// after "Not enough data.", and a start or stop of the Reader keeps the
// logger that the calls made from inside its messages left stored.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "RingFixture.h"
#include "TestEvent.h"

namespace BexoTests {
namespace {

// Records like any test logger, and once runs an action from inside the
// first message that begins with the armed prefix.
class ActingLogger : public RecordingLogger {
public:
    void Arm(std::wstring prefix, std::function<void()> action) {
        _prefix = std::move(prefix);
        _action = std::move(action);
    }

    int Log(LogLevel level, const wchar_t* moduleName, const wchar_t* message,
            const wchar_t* className, const wchar_t* functionName, int line) override {
        RecordingLogger::Log(level, moduleName, message, className, functionName, line);
        if (_action && std::wstring(message).rfind(_prefix, 0) == 0) {
            std::function<void()> action;
            action.swap(_action);
            action();
        }
        return 0;
    }

private:
    std::wstring _prefix;
    std::function<void()> _action;
};

class InsideMessageTest;

struct InsideCase {
    const char* name;
    // Brings the ring to where the case begins (both roles started, the
    // acting logger stored and passed with each read).
    std::function<void(InsideMessageTest&)> prepare;
    const wchar_t* prefix;  // of the message the action runs inside
    std::function<void(InsideMessageTest&)> action;
    // Makes the call that logs the message, and checks what follows.
    std::function<void(InsideMessageTest&)> callAndCheck;
};

void PrintTo(const InsideCase& c, std::ostream* out) { *out << c.name; }

class InsideMessageTest : public RingTest, public ::testing::WithParamInterface<InsideCase> {
public:
    // For the cases' steps.
    using RingTest::ring;
    using RingTest::WriteStream;
    using RingTest::written;

    // Writes and reads until the write position is count bytes before the
    // end of the storage, with nothing unread.
    void NearTheEnd(int count) {
        Advance(RingBufferCapacity - count);
        std::vector<char> out(RingBufferCapacity);
        ASSERT_EQ(ring.Read(out.data(), RingBufferCapacity - count, nullptr),
                  RingBufferCapacity - count);
        consumed = written;
    }

    // Reads count bytes and expects them to be the given ones.
    void ExpectRead(int count, const std::vector<char>& bytes) {
        std::vector<char> out(count);
        ASSERT_EQ(ring.Read(out.data(), count, nullptr), count);
        EXPECT_EQ(out, bytes);
    }

    void StartReaderAgain(ILogger* logger) { ASSERT_TRUE(ring.Initialize(nullptr, true, logger)); }

    ActingLogger acting;
    RecordingLogger second;
    TestEvent notify{false};
    std::int64_t consumed = 0;
};

TEST_P(InsideMessageTest, TheCallGoesOnFromTheRingAsTheActionLeftIt) {
    const InsideCase& c = GetParam();
    ASSERT_TRUE(ring.Initialize(nullptr, true, &acting));
    StartWriter();
    c.prepare(*this);
    acting.Clear();
    acting.Arm(c.prefix, [&] { c.action(*this); });
    c.callAndCheck(*this);
}

// A block that is not part of the fixture's stream.
const std::vector<char> Other = StreamBytes(1000000000, 150);
const std::vector<char> Block = StreamBytes(2000000000, 300);

const InsideCase Cases[] = {
    {"WriteAcrossTheEndAfterAReaderStart", [](InsideMessageTest& t) { t.NearTheEnd(100); },
     L"TavRingBuffer is full.", [](InsideMessageTest& t) { t.StartReaderAgain(&t.acting); },
     [](InsideMessageTest& t) {
         // The start emptied the ring: the block lands at its start, whole.
         EXPECT_EQ(t.ring.Write(Block.data(), 300), 300);
         EXPECT_EQ(t.acting.Last(), WriteLine(300, 300, 300, 300, 0));
         t.ExpectRead(300, Block);
     }},
    {"WriteAcrossTheEndAfterAnotherWrite", [](InsideMessageTest& t) { t.NearTheEnd(100); },
     L"TavRingBuffer is full.",
     [](InsideMessageTest& t) { EXPECT_EQ(t.ring.Write(Other.data(), 150), 150); },
     [](InsideMessageTest& t) {
         // The inner block came first, across the end; this one follows it,
         // no longer crossing.
         EXPECT_EQ(t.ring.Write(Block.data(), 300), 300);
         const std::int64_t total = t.written + 450;
         EXPECT_EQ(
             t.acting.Last(),
             WriteLine(300, 300, total, static_cast<int>(total % RingBufferCapacity), t.consumed));
         std::vector<char> both(Other);
         both.insert(both.end(), Block.begin(), Block.end());
         t.ExpectRead(450, both);
     }},
    {"WriteAcrossTheEndAfterAWriterStop", [](InsideMessageTest& t) { t.NearTheEnd(100); },
     L"TavRingBuffer is full.", [](InsideMessageTest& t) { t.ring.Uninitialize(false); },
     [](InsideMessageTest& t) {
         EXPECT_EQ(t.ring.Write(Block.data(), 300), 0);
         EXPECT_EQ(t.acting.Last(), L"TavRingBuffer not initialized by Writer.");
         char out[1];
         EXPECT_EQ(t.ring.Read(out, 1, nullptr), 0);  // nothing was stored
     }},
    {"ShortReadAfterAReaderStart", [](InsideMessageTest& t) { t.WriteStream(100); },
     L"Not enough data.", [](InsideMessageTest& t) { t.StartReaderAgain(&t.acting); },
     [](InsideMessageTest& t) {
         // The start discarded the 100 bytes: nothing is delivered twice.
         std::vector<char> out(320, '\x5A');
         EXPECT_EQ(t.ring.Read(out.data(), 320, &t.acting), 0);
         EXPECT_EQ(t.acting.Last(), ReadLine(320, 0, 0, 0, 0));
         EXPECT_EQ(out, std::vector<char>(320, '\x5A'));
         const std::vector<char> next = StreamBytes(t.written, 50);
         EXPECT_EQ(t.ring.Write(next.data(), 50), 50);
         t.ExpectRead(50, next);
     }},
    {"ShortReadAfterAWrite", [](InsideMessageTest& t) { t.WriteStream(100); }, L"Not enough data.",
     [](InsideMessageTest& t) { t.WriteStream(300); },
     [](InsideMessageTest& t) {
         // Now the count is there: all of it, in stream order.
         std::vector<char> out(320);
         EXPECT_EQ(t.ring.Read(out.data(), 320, &t.acting), 320);
         EXPECT_EQ(out, StreamBytes(0, 320));
         EXPECT_EQ(t.acting.Last(), ReadLine(320, 320, 400, 400, 320));
     }},
    {"NotifiedShortReadAfterAWrite",
     [](InsideMessageTest& t) {
         ASSERT_TRUE(t.ring.Initialize(t.notify.Handle(), true, &t.acting));
         t.WriteStream(100);
         ASSERT_TRUE(t.notify.IsSignalled());
     },
     L"Not enough data. Returning.", [](InsideMessageTest& t) { t.WriteStream(300); },
     [](InsideMessageTest& t) {
         // The write's set is kept: the Reader wakes and finds its count.
         char out[320];
         EXPECT_EQ(t.ring.Read(out, 320, &t.acting), 0);
         EXPECT_TRUE(t.notify.IsSignalled());
         t.ExpectRead(320, StreamBytes(0, 320));
     }},
    {"ReaderStopAfterAReaderStart", [](InsideMessageTest&) {},
     L"TavRingBuffer uninitialized by Reader.",
     [](InsideMessageTest& t) { t.StartReaderAgain(&t.second); },
     [](InsideMessageTest& t) {
         // The start came last: the Reader is started and keeps its logger.
         t.ring.Uninitialize(true);
         t.second.Clear();
         EXPECT_EQ(t.WriteStream(10), 10);
         EXPECT_EQ(t.second.Last(), WriteLine(10, 10, 10, 10, 0));
         t.ExpectRead(10, StreamBytes(0, 10));
     }},
    {"ReaderStartAfterAReaderStop", [](InsideMessageTest&) {},
     L"Initializing TavRingBuffer by Reader...",
     [](InsideMessageTest& t) { t.ring.Uninitialize(true); },
     [](InsideMessageTest& t) {
         // The stop ran inside the start, which then took effect with its
         // own logger.
         t.StartReaderAgain(&t.acting);
         t.acting.Clear();
         EXPECT_EQ(t.WriteStream(10), 10);
         EXPECT_EQ(t.acting.Last(), WriteLine(10, 10, 10, 10, 0));
         t.ExpectRead(10, StreamBytes(0, 10));
     }},
};

INSTANTIATE_TEST_SUITE_P(Actions, InsideMessageTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<InsideCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace BexoTests
