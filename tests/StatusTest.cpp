// TavGetStatus and TavRead2Ex through the exports: what each outcome reports,
// how every kind of byte is counted, and that the counts always add up.
//
// The process's ring is shared by every test here and its totals are never
// reset, so each case compares the totals with those of a snapshot taken
// before it began; the stream offsets restart at its Reader start.
#include <TavRingBuffer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <ostream>
#include <thread>
#include <vector>

#include "RecordingLogger.h"
#include "StreamPattern.h"
#include "TestEvent.h"
#include "TraceFormat.h"

namespace BexoTests {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int Capacity = BEXO_TAV_RING_BUFFER_CAPACITY;
// Not zero, so a buffer the call left alone cannot pass for one it filled with silence.
constexpr char Untouched = '\x5A';
// Bounds each wait on another thread, so a call that hangs fails its test instead of blocking the
// run.
constexpr auto Deadline = std::chrono::seconds(20);
// The flags with both roles started, no notify event and no Read2 waiting. Cases compare flags for
// equality, so a stray extra bit fails them too.
constexpr std::uint32_t Started =
    TAV_STATUS_READER_STARTED | TAV_STATUS_WRITER_STARTED | TAV_STATUS_STORAGE;

// Fills the struct with 0xEE first, so a field the call forgets to set shows up as garbage and not
// as a plausible zero. It uses EXPECT because ASSERT cannot be used in a function that returns a
// value; after a failure the caller goes on with that garbage.
TavStatus Snapshot() {
    TavStatus status;
    std::memset(&status, 0xEE, sizeof status);
    // Must follow the memset, which would overwrite it, and precede the call, which reads it to
    // learn how much it may fill.
    status.structSize = sizeof status;
    EXPECT_EQ(TavGetStatus(&status), 1);
    EXPECT_EQ(status.structSize, sizeof status);
    return status;
}

// Every byte stored is accounted for exactly once.
void ExpectBalanced(const TavStatus& s) {
    // Truncated bytes were never stored and silence was never written, so neither belongs in this
    // sum. After 1000 bytes written and 640 read on an empty ring, the changes are 1000 = 640 + 0
    // + 0 + 0 + 360.
    EXPECT_EQ(s.totalWritten,
              s.totalRead + s.totalSkipped + s.totalDiscarded + s.pendingSkip + s.buffered);
    // streamRead is a position, not a count of delivered bytes: it also moves past overwritten
    // ones. With 2 * capacity + 1280 written and nothing read, it is capacity + 1280, and the full
    // buffer makes up the rest.
    EXPECT_EQ(s.streamRead + s.buffered, s.streamWritten);
    EXPECT_GE(s.buffered, 0);
    EXPECT_LE(s.buffered, s.capacity);
    EXPECT_GE(s.pendingSkip, 0);
}

// The process's ring through the exports, and a stream written from the last
// Reader start on.
class StatusTest : public ::testing::Test {
public:
    // A Reader start and stop first: whatever an earlier test left buffered
    // is discarded before the case's own counts begin, and the storage
    // exists.
    void SetUp() override {
        ::Uninitialize(false);
        ASSERT_TRUE(::Initialize(true, nullptr));
        ::Uninitialize(true);
        // Taken after the Reader start, so what that start discards is not charged to the case.
        before = Snapshot();
    }
    void TearDown() override {
        ::Uninitialize(false);
        ::Uninitialize(true);
        // Checked once more with both roles stopped, since bytes may still be buffered then and a
        // stop must not lose count of them.
        ExpectBalanced(Snapshot());
    }

    // Starts the Reader with stored as its logger, which is where the waiting message arrives that
    // AwaitWaiting looks for. Calling it again in mid-case restarts the stream, so written goes
    // back to 0 with the ring's own offsets.
    void StartReader(void* notifyEvent = nullptr) {
        // A failed ASSERT leaves only this helper, not the test that called it; the same goes for
        // the other helpers here.
        ASSERT_TRUE(::Initialize2(notifyEvent, true, &stored));
        written = 0;
    }
    void StartWriter() { ASSERT_TRUE(::Initialize(false, nullptr)); }
    void StartBoth() {
        StartReader();
        StartWriter();
    }
    // Writes count stream bytes in blocks of at most block bytes.
    void WriteStream(std::int64_t count, int block = 640) {
        std::vector<char> bytes(block);
        while (count > 0) {
            // The last block is cut to what remains: 1000 bytes go out as 640 and then 360.
            const int length = count < block ? static_cast<int>(count) : block;
            // The pattern starts at the stream position, so a reader can check its bytes against
            // the streamOffset it was given.
            FillPattern(bytes.data(), written, length);
            ASSERT_EQ(::Write(bytes.data(), length), length);
            written += length;
            count -= length;
        }
    }

    // Waits until a Read2 on another thread has begun to wait for data.
    void AwaitWaiting() {
        const auto until = Clock::now() + Deadline;
        // Goes by the text in the Reader's log, so an earlier wait's message would satisfy it at
        // once. Clear stored first when a test waits a second time.
        while (!stored.Contains(L"Not enough data. Waiting for new data...") &&
               Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Looks again because the loop also ends when the deadline passes.
        ASSERT_TRUE(stored.Contains(L"Not enough data. Waiting for new data..."));
    }

    TavStatus before{};
    RecordingLogger stored;  // the Reader's
    // Stream position of the next byte to write, compared with streamWritten at the end of a case.
    // A setup that calls Write directly must update it itself.
    std::int64_t written = 0;
};

// What a case expects of its TavRead2Ex call and of the ring after it.
struct Outcome {
    // What the call returns: the sum of dataBytes and silenceBytes, hence 0 on a time-out. The
    // cases fill this struct by position, so the order of its fields matters.
    int result;
    int outcome;
    int dataBytes;
    int silenceBytes;
    // Overwritten bytes this call passed over, counted from the last Reader start; those lost
    // before that start are not reported here.
    std::int64_t skipped;
    std::int64_t streamOffset;
};
struct Totals {  // changes since the case began
    // truncated is not part of written, nor silence part of read. A Write of capacity + 100 bytes
    // gives written = capacity and truncated = 100.
    std::int64_t written, read, skipped, discarded, truncated, silence;
};
struct After {
    std::uint32_t flags;
    int buffered;
    std::int64_t pendingSkip;
};
// StopWriter ends the wait with silence; WriteCount writes exactly the number of bytes the call
// asked for, which ends it with data.
enum class During { Nothing, StopWriter, WriteCount };

struct ReadCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // Runs outside the fixture class, which is why the members of StatusTest are public.
    std::function<void(StatusTest&)> setup;
    int bytes;
    // -1 where the call must end by data, silence or a stop, 0 where it must not wait at all,
    // otherwise the limit in milliseconds.
    int timeoutMs;
    During during;  // done from this thread once the call waits
    Outcome expected;
    Totals totals;
    After after;
    const wchar_t* lastMessage;  // of the call's logger; null: the read trace line
};

// GoogleTest finds this by overload and prints the name instead of the raw bytes of the struct.
void PrintTo(const ReadCase& readCase, std::ostream* out) { *out << readCase.name; }

class ReadCaseTest : public StatusTest, public ::testing::WithParamInterface<ReadCase> {};

// Makes the call on a second thread, so that this one can stop the Writer or write while the call
// waits, and can give up on a call that hangs.
TEST_P(ReadCaseTest, ReportsWhatItDeliveredAndTheCountsAddUp) {
    const ReadCase& c = GetParam();
    c.setup(*this);
    // Checked before the call as well, so that an imbalance found afterwards comes from the read
    // and not from the setup.
    ExpectBalanced(Snapshot());

    // Apart from stored: the call's final message goes here, while the waiting message goes to the
    // Reader's logger.
    RecordingLogger callLog;
    std::vector<char> data(c.bytes, Untouched);
    TavReadInfo info;
    std::memset(&info, 0xEE, sizeof info);
    info.structSize = sizeof info;
    // The call's thread's code after it, from a value no read sets.
    std::int32_t refusal = -1;
    auto call = std::async(std::launch::async, [&] {
        // A refused call that sets this thread's code to TAV_REFUSAL_STATUS. If the read leaves
        // the code alone, that value is still there afterwards.
        TavGetStatus(nullptr);
        const int result = TavRead2Ex(data.data(), c.bytes, c.timeoutMs, &info, &callLog);
        // Read on the calling thread because the code is kept per thread; the test's own thread
        // would see a different one.
        refusal = TavGetLastRefusal();
        return result;
    });
    if (c.during != During::Nothing) {
        AwaitWaiting();
        // The call has already logged that it waits, so the status must show the wait from another
        // thread too.
        EXPECT_NE(Snapshot().flags & TAV_STATUS_READ2_WAITING, 0u);
        if (c.during == During::StopWriter) {
            ::Uninitialize(false);
        } else {
            // Exactly enough for the waiting call, so nothing is left buffered after it.
            WriteStream(c.bytes);
        }
    }
    if (call.wait_for(Deadline) != std::future_status::ready) {
        // Does not leave the test: stopping the Writer ends a waiting read, so that get() below
        // can return.
        ADD_FAILURE() << "TavRead2Ex did not return before the deadline";
        ::Uninitialize(false);
    }
    // Waits for the thread to finish; data, info and refusal are written there and may only be
    // looked at after this.
    const int result = call.get();

    EXPECT_EQ(result, c.expected.result);
    EXPECT_EQ(info.structSize, sizeof info);
    EXPECT_EQ(info.outcome, c.expected.outcome);
    EXPECT_EQ(info.dataBytes, c.expected.dataBytes);
    EXPECT_EQ(info.silenceBytes, c.expected.silenceBytes);
    EXPECT_EQ(info.skipped, c.expected.skipped);
    EXPECT_EQ(info.streamOffset, c.expected.streamOffset);
    // Data leaves the code as it was; the silence of a Reader not started
    // comes with its Error's code; silence and a time-out are no refusal.
    EXPECT_EQ(refusal, c.expected.dataBytes > 0 ? TAV_REFUSAL_STATUS
                       : c.expected.outcome == TAV_READ_SILENCE_NOT_STARTED
                           ? TAV_REFUSAL_READER_NOT_STARTED
                           : TAV_REFUSAL_NONE);
    if (c.expected.dataBytes > 0) {
        // Compares with the pattern at the reported offset, so correct bytes with a wrong offset
        // fail as well as wrong bytes.
        EXPECT_EQ(FirstMismatch(data.data(), info.streamOffset, c.bytes), -1);
    } else if (c.expected.silenceBytes > 0) {
        EXPECT_EQ(data, std::vector<char>(c.bytes, 0));
    } else {
        // A time-out delivers nothing, not even the part of the request that was buffered.
        EXPECT_EQ(data, std::vector<char>(c.bytes, Untouched));
    }
    if (c.lastMessage != nullptr) {
        EXPECT_EQ(callLog.Last(), c.lastMessage);
    } else {
        ReadTrace trace{};
        EXPECT_TRUE(ParseReadLine(callLog.Last(), trace)) << "no read trace line";
        EXPECT_EQ(trace.bytesToRead, c.expected.dataBytes);
    }

    const TavStatus now = Snapshot();
    ExpectBalanced(now);
    EXPECT_EQ(now.totalWritten - before.totalWritten, c.totals.written);
    EXPECT_EQ(now.totalRead - before.totalRead, c.totals.read);
    EXPECT_EQ(now.totalSkipped - before.totalSkipped, c.totals.skipped);
    EXPECT_EQ(now.totalDiscarded - before.totalDiscarded, c.totals.discarded);
    EXPECT_EQ(now.totalTruncated - before.totalTruncated, c.totals.truncated);
    EXPECT_EQ(now.totalSilence - before.totalSilence, c.totals.silence);
    // An exact match, so it also shows that the waiting flag was cleared when the call ended.
    EXPECT_EQ(now.flags, c.after.flags);
    EXPECT_EQ(now.capacity, Capacity);
    EXPECT_EQ(now.buffered, c.after.buffered);
    EXPECT_EQ(now.pendingSkip, c.after.pendingSkip);
    EXPECT_EQ(now.streamWritten, written);
}

// One full turn of the ring, in 64 bits so that sums such as 2 * Lap + 1280 are computed in 64
// bits.
constexpr std::int64_t Lap = Capacity;
const wchar_t* const TimedOut = L"Wait timed out.";

// After the name, setup, size, time-out and the action during the wait, the three braced groups of
// a row are its Outcome, Totals and After, in the order of their fields.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ReadCaseTest,
    ::
        testing::
            Values(
                ReadCase{"PlainTransfer",
                         [](StatusTest& t) {
                             t.StartBoth();
                             // More than the 640 asked for, so the call need not wait, and 1000 -
                             // 640 = 360 bytes stay buffered.
                             t.WriteStream(1000);
                         },
                         640,
                         -1,
                         During::Nothing,
                         {640, TAV_READ_DATA, 640, 0, 0, 0},
                         {1000, 640, 0, 0, 0, 0},
                         {Started, 360, 0},
                         nullptr},
                // 640 divides the capacity: no block crosses the end, yet two laps
                // and more were lost.
                ReadCase{"OverrunByMoreThanALapWithBlocksThatDivideTheCapacity",
                         [](StatusTest& t) {
                             t.StartBoth();
                             t.WriteStream(2 * Lap + 1280);
                             const TavStatus s = Snapshot();
                             // Overwritten bytes stay pending until the next read, which moves
                             // them to totalSkipped and reports them: the row expects skipped =
                             // Lap + 1280 and pendingSkip back at 0.
                             EXPECT_EQ(s.pendingSkip, Lap + 1280);
                             EXPECT_EQ(s.buffered, Capacity);
                             EXPECT_EQ(s.streamRead, Lap + 1280);
                         },
                         640,
                         -1,
                         During::Nothing,
                         {640, TAV_READ_DATA, 640, 0, Lap + 1280, Lap + 1280},
                         {2 * Lap + 1280, 640, Lap + 1280, 0, 0, 0},
                         {Started, Capacity - 640, 0},
                         nullptr},
                ReadCase{"ReaderStartDiscardsUnreadBytes",
                         [](StatusTest& t) {
                             t.StartBoth();
                             t.WriteStream(1000);
                             char out[400];
                             ASSERT_EQ(::Read(out, 400, nullptr), 400);
                             // 1000 - 400 = 600 bytes are unread here and count as discarded. The
                             // Writer is still started, so the read after it times out instead of
                             // getting silence.
                             t.StartReader();
                         },
                         640,
                         0,
                         During::Nothing,
                         {0, TAV_READ_TIMED_OUT, 0, 0, 0, 0},
                         {1000, 400, 0, 600, 0, 0},
                         {Started, 0, 0},
                         TimedOut},
                ReadCase{"ReaderStartCountsOverwrittenBytesAsSkipped",
                         [](StatusTest& t) {
                             t.StartBoth();
                             // One block of the full capacity and one of 500, which overwrites the
                             // 500 oldest bytes.
                             t.WriteStream(Lap + 500, Capacity);
                             // This start settles both kinds: the 500 overwritten bytes become
                             // skipped and the Lap still buffered becomes discarded. The 100 bytes
                             // written next begin at offset 0, and their read reports no skip.
                             t.StartReader();
                             t.WriteStream(100);
                         },
                         100,
                         -1,
                         During::Nothing,
                         {100, TAV_READ_DATA, 100, 0, 0, 0},
                         {Lap + 600, 100, 500, Lap, 0, 0},
                         {Started, 0, 0},
                         nullptr},
                ReadCase{"WriteAboveTheCapacityCountsWhatWasNeverStored",
                         [](StatusTest& t) {
                             t.StartBoth();
                             std::vector<char> block(Capacity + 100);
                             // Only the part that fits carries the pattern. The read then finds
                             // the pattern from offset 0, which shows that the start of the block
                             // was kept and its last 100 bytes dropped.
                             FillPattern(block.data(), 0, Capacity);
                             ASSERT_EQ(::Write(block.data(), Capacity + 100), Capacity);
                             // This Write did not go through WriteStream, so the position is set
                             // by hand to what was stored.
                             t.written = Capacity;
                         },
                         640,
                         -1,
                         During::Nothing,
                         {640, TAV_READ_DATA, 640, 0, 0, 0},
                         {Lap, 640, 0, 0, 100, 0},
                         {Started, Capacity - 640, 0},
                         nullptr},
                ReadCase{"SilenceWithoutWriterLeavesTheBufferedBytes",
                         [](StatusTest& t) {
                             t.StartBoth();
                             // Too few for the 640 asked for. With the Writer stopped the call
                             // returns 640 bytes of silence, and these 100 are neither delivered
                             // nor dropped.
                             t.WriteStream(100);
                             ::Uninitialize(false);
                         },
                         640,
                         -1,
                         During::Nothing,
                         {640, TAV_READ_SILENCE_NO_WRITER, 0, 640, 0, 0},
                         {100, 0, 0, 0, 0, 640},
                         {TAV_STATUS_READER_STARTED | TAV_STATUS_STORAGE, 100, 0},
                         L"TavRingBuffer not initialized by Writer."},
                ReadCase{"SilenceWhileTheReaderIsNotStarted",
                         [](StatusTest& t) {
                             t.StartBoth();  // the storage exists
                             // Stopping the Reader does not discard these; only its next start
                             // would. That is why the row expects 100 buffered and 0 discarded.
                             t.WriteStream(100);
                             ::Uninitialize(true);
                         },
                         64,
                         -1,
                         During::Nothing,
                         {64, TAV_READ_SILENCE_NOT_STARTED, 0, 64, 0, 0},
                         {100, 0, 0, 0, 0, 64},
                         {TAV_STATUS_WRITER_STARTED | TAV_STATUS_STORAGE, 100, 0},
                         L"TavRingBuffer not initialized by Reader."},
                ReadCase{"SilenceOnAStopWhileWaiting",
                         [](StatusTest& t) {
                             t.StartBoth();
                             // Fewer than 640, so the call has to wait until the stop ends it.
                             t.WriteStream(100);
                         },
                         640,
                         -1,
                         During::StopWriter,
                         {640, TAV_READ_SILENCE_STOPPED, 0, 640, 0, 0},
                         {100, 0, 0, 0, 0, 640},
                         {TAV_STATUS_READER_STARTED | TAV_STATUS_STORAGE, 100, 0},
                         L"Terminate event received."},
                ReadCase{"TimeOutWithTheWriterStarted",
                         [](StatusTest& t) {
                             t.StartBoth();
                             t.WriteStream(100);
                         },
                         640,
                         50,
                         During::Nothing,
                         {0, TAV_READ_TIMED_OUT, 0, 0, 0, 0},
                         {100, 0, 0, 0, 0, 0},
                         {Started, 100, 0},
                         TimedOut},
                ReadCase{
                    "ZeroTimeOutNeverWaits",
                    [](StatusTest& t) {
                        t.StartBoth();
                        // The same state as in the case before, but a time-out of 0 must give the
                        // same result without a wait.
                        t.WriteStream(100);
                    },
                    640,
                    0,
                    During::Nothing,
                    {0, TAV_READ_TIMED_OUT, 0, 0, 0, 0},
                    {100, 0, 0, 0, 0, 0},
                    {Started, 100, 0},
                    TimedOut},
                ReadCase{"StopDuringATimedWait",
                         [](StatusTest& t) { t.StartBoth(); },
                         640,
                         20000,
                         During::StopWriter,
                         {640, TAV_READ_SILENCE_STOPPED, 0, 640, 0, 0},
                         {0, 0, 0, 0, 0, 640},
                         {TAV_STATUS_READER_STARTED | TAV_STATUS_STORAGE, 0, 0},
                         L"Terminate event received."},
                ReadCase{"DataDuringATimedWait",
                         [](StatusTest& t) { t.StartBoth(); },
                         640,
                         20000,
                         During::WriteCount,
                         {640, TAV_READ_DATA, 640, 0, 0, 0},
                         {640, 640, 0, 0, 0, 0},
                         {Started, 0, 0},
                         nullptr},
                // The pace of 6400 bytes, 200 ms, outlasts the time-out: nothing is
                // delivered and no silence counted.
                ReadCase{"NoWriterPaceLongerThanTheTimeOut",
                         [](StatusTest& t) { t.StartReader(); },
                         6400,
                         30,
                         During::Nothing,
                         {0, TAV_READ_TIMED_OUT, 0, 0, 0, 0},
                         {0, 0, 0, 0, 0, 0},
                         {TAV_STATUS_READER_STARTED | TAV_STATUS_STORAGE, 0, 0},
                         TimedOut}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// A data read's last message is its trace line.
TEST_F(StatusTest, ADataReadLogsItsTraceLineAndNoTimeOutMessage) {
    StartBoth();
    WriteStream(640);
    RecordingLogger callLog;
    std::vector<char> data(640);
    TavReadInfo info{sizeof info, -1, -1, -1, -1, -1};
    EXPECT_EQ(TavRead2Ex(data.data(), 640, 1000, &info, &callLog), 640);
    // Compares the whole list, so any further message in the call's log would fail it.
    EXPECT_EQ(callLog.Messages(), std::vector<std::wstring>{ReadLine(640, 640, 640, 640, 640)});
}

TEST_F(StatusTest, TimeOutTakesAboutItsTimeAndLogsAfterWhatRead2Logs) {
    StartBoth();
    RecordingLogger callLog;
    std::vector<char> data(640, Untouched);
    const auto start = Clock::now();
    // The report is optional: a null info is accepted.
    EXPECT_EQ(TavRead2Ex(data.data(), 640, 60, nullptr, &callLog), 0);
    const auto elapsed = Clock::now() - start;
    // Set 10 ms below the time-out, so a wait that ends slightly early still passes; the upper
    // bound is wide to allow for a busy machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(50));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    const std::vector<LogEntry> entries = callLog.Entries();
    // ASSERT, because entries[0] is used below.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, L"Wait timed out.");
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    // Logged under the name TavRead2, although the call was made through TavRead2Ex.
    EXPECT_EQ(entries[0].function, L"TavRead2");
    EXPECT_EQ(stored.Last(), L"Not enough data. Waiting for new data...");
    // The time-out left the wake-up counts as they were: the next call waits
    // and wakes on a write as ever.
    EXPECT_EQ(Snapshot().flags & TAV_STATUS_READ2_WAITING, 0u);
    // The first call left its waiting message here, and AwaitWaiting would take it for the second
    // call's.
    stored.Clear();
    auto next = std::async(std::launch::async,
                           [&] { return TavRead2Ex(data.data(), 640, 20000, nullptr, nullptr); });
    AwaitWaiting();
    WriteStream(640);
    // If this fails, the destructor of next still waits for the call to end; its 20000 ms time-out
    // bounds that.
    ASSERT_EQ(next.wait_for(Deadline), std::future_status::ready);
    EXPECT_EQ(next.get(), 640);
}

TEST_F(StatusTest, ZeroTimeOutLogsNoWaitingMessage) {
    StartBoth();
    stored.Clear();
    char data[64];
    EXPECT_EQ(TavRead2Ex(data, 64, 0, nullptr, nullptr), 0);
    // Looks in the Reader's log, because that is where a wait would be announced.
    EXPECT_FALSE(stored.Contains(L"Not enough data. Waiting for new data..."));
}

TEST_F(StatusTest, NoWriterPaceThatOutlastsTheTimeOutSleepsOnlyTheTimeLeft) {
    StartReader();
    RecordingLogger callLog;
    std::vector<char> data(64000, Untouched);  // 2 s of pace
    const auto start = Clock::now();
    EXPECT_EQ(TavRead2Ex(data.data(), 64000, 40, nullptr, &callLog), 0);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(30));
    // Below the 2 s of pace, so a call that slept it all would fail; the lower bound shows that it
    // did sleep until the time-out.
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
    EXPECT_EQ(callLog.Messages(),
              (std::vector<std::wstring>{L"TavRingBuffer not initialized by Writer.", TimedOut}));
}

// Refused calls return 0 and deliver nothing; the report says so, unless it
// is itself what is refused.
struct Refusal {
    const char* name;
    bool nullData;
    int bytes;
    // The structSize the caller claims. Below sizeof(TavReadInfo) the report itself is refused and
    // must not be written to.
    std::uint32_t infoSize;
    // Expected twice: as the call's log entry and as the text of the thread's refusal code.
    const wchar_t* message;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class RefusedReadTest : public StatusTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedReadTest, ReturnsZeroAndDeliversNothing) {
    const Refusal& r = GetParam();
    StartBoth();
    // Enough data for a valid request of 640, so a call that got past its checks would show up in
    // data and in buffered.
    WriteStream(640);
    RecordingLogger callLog;
    std::vector<char> data(640, Untouched);
    TavReadInfo info;
    std::memset(&info, 0xEE, sizeof info);
    info.structSize = r.infoSize;
    EXPECT_EQ(TavRead2Ex(r.nullData ? nullptr : data.data(), r.bytes, -1, &info, &callLog), 0);
    // Must come before any other call that could set this thread's code.
    EXPECT_EQ(std::wstring(TavGetRefusalMessage(TavGetLastRefusal())), r.message);
    EXPECT_EQ(data, std::vector<char>(640, Untouched));
    const std::vector<LogEntry> entries = callLog.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, r.message);
    EXPECT_EQ(entries[0].level, LogLevel::Error);
    if (r.infoSize >= sizeof info) {
        EXPECT_EQ(info.outcome, TAV_READ_REFUSED);
        EXPECT_EQ(info.dataBytes, 0);
        EXPECT_EQ(info.silenceBytes, 0);
        EXPECT_EQ(info.streamOffset, 0);
    } else {
        // Nothing written past the size the caller gave (nor anywhere).
        TavReadInfo untouched;
        std::memset(&untouched, 0xEE, sizeof untouched);
        untouched.structSize = r.infoSize;
        EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
    }
    EXPECT_EQ(Snapshot().buffered, 640);
}

// Each row breaks one argument, except the last, which breaks two to show which refusal wins.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedReadTest,
    ::testing::Values(
        Refusal{"NullData", true, 640, sizeof(TavReadInfo), L"Invalid argument (data)."},
        Refusal{"ZeroBytes", false, 0, sizeof(TavReadInfo), L"Invalid argument (bytes)."},
        Refusal{"NegativeBytes", false, -1, sizeof(TavReadInfo), L"Invalid argument (bytes)."},
        Refusal{"MoreThanTheCapacity", false, Capacity + 1, sizeof(TavReadInfo),
                L"Invalid argument (bytes)."},
        Refusal{"InfoTooSmall", false, 640, sizeof(TavReadInfo) - 1, L"Invalid argument (info)."},
        Refusal{"InfoSizeZero", false, 640, 0, L"Invalid argument (info)."},
        // data and bytes are checked first.
        Refusal{"NullDataBeforeInfo", true, 640, 0, L"Invalid argument (data)."}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(StatusTest, StatusRefusesWhatItCannotFillAndFillsNoMoreThanItsVersion) {
    EXPECT_EQ(TavGetStatus(nullptr), 0);
    EXPECT_EQ(TavGetLastRefusal(), TAV_REFUSAL_STATUS);

    TavStatus small;
    std::memset(&small, 0xEE, sizeof small);
    // One byte short is enough to be refused, and the comparison below shows that not even
    // structSize is changed then.
    small.structSize = sizeof small - 1;
    EXPECT_EQ(TavGetStatus(&small), 0);
    TavStatus expected;
    std::memset(&expected, 0xEE, sizeof expected);
    expected.structSize = sizeof expected - 1;
    EXPECT_EQ(std::memcmp(&small, &expected, sizeof small), 0);

    // A host built with a later, larger version: this version's part is
    // filled, the rest left alone, and structSize says how much was filled.
    struct Later {
        TavStatus first;
        std::int64_t more[2];
    } later;
    std::memset(&later, 0xEE, sizeof later);
    later.first.structSize = sizeof later;
    EXPECT_EQ(TavGetStatus(&later.first), 1);
    // Lowered from sizeof later to what was filled, so the caller can tell that more holds nothing
    // from this call.
    EXPECT_EQ(later.first.structSize, sizeof(TavStatus));
    EXPECT_EQ(later.more[0], static_cast<std::int64_t>(0xEEEEEEEEEEEEEEEEull));
    EXPECT_EQ(later.more[1], static_cast<std::int64_t>(0xEEEEEEEEEEEEEEEEull));
    ExpectBalanced(later.first);
}

TEST_F(StatusTest, FlagsFollowTheRolesAndTheNotifyEvent) {
    // SetUp has started and stopped the Reader, so the storage is there but neither role is
    // started.
    EXPECT_EQ(Snapshot().flags, TAV_STATUS_STORAGE);
    TestEvent notify(false);
    StartReader(notify.Handle());
    EXPECT_EQ(Snapshot().flags,
              TAV_STATUS_READER_STARTED | TAV_STATUS_STORAGE | TAV_STATUS_NOTIFY_EVENT);
    StartWriter();
    EXPECT_EQ(Snapshot().flags, Started | TAV_STATUS_NOTIFY_EVENT);
    ::Uninitialize(false);  // a stop drops the notify event
    // The event must be dropped by now, since notify is destroyed when this test ends, before
    // TearDown runs.
    EXPECT_EQ(Snapshot().flags, TAV_STATUS_READER_STARTED | TAV_STATUS_STORAGE);
}

TEST_F(StatusTest, ASnapshotChangesNothingAndLogsNothing) {
    StartBoth();
    WriteStream(1000);
    // Drops whatever the starts logged, so that only the snapshots could add an entry.
    stored.Clear();
    const TavStatus first = Snapshot();
    const TavStatus second = Snapshot();
    // A byte comparison works here because Snapshot gives both structs the same fill before the
    // call.
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    EXPECT_TRUE(stored.Entries().empty());
    std::vector<char> out(1000);
    EXPECT_EQ(::Read(out.data(), 1000, nullptr), 1000);
    EXPECT_EQ(FirstMismatch(out.data(), 0, 1000), -1);
}

TEST_F(StatusTest, ReadAndRead2CountTheirDataAndSilence) {
    StartBoth();
    WriteStream(1000);
    std::vector<char> out(600);
    EXPECT_EQ(::Read(out.data(), 300, nullptr), 300);
    // Takes 600 of the 700 bytes left after the Read, which leaves 100.
    EXPECT_EQ(::Read2(out.data(), 600, nullptr), 600);
    ::Uninitialize(false);
    EXPECT_EQ(::Read2(out.data(), 320, nullptr), 320);  // 100 left: silence
    const TavStatus now = Snapshot();
    EXPECT_EQ(now.totalRead - before.totalRead, 900);
    EXPECT_EQ(now.totalSilence - before.totalSilence, 320);
    EXPECT_EQ(now.buffered, 100);
    // 300 + 600: the 320 bytes of silence do not move the stream position.
    EXPECT_EQ(now.streamRead, 900);
}

}  // namespace
}  // namespace BexoTests
