// The trace line's numbers follow the global locale of the moment, as any
// wide stream's do. Under the classic locale the line is written without a
// stream, and it must be, to the letter, the text a stream would make.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cwchar>
#include <locale>
#include <sstream>
#include <string>

#include "../src/ringbuffer/TraceLine.h"
#include "RingFixture.h"

namespace BexoTests {
namespace {

using Velmor::Capture::Internal::ReadTraceLine;
using Velmor::Capture::Internal::TraceLine;
using Velmor::Capture::Internal::WriteTraceLine;

// Groups digits by threes with a dot, as some national locales do.
class DotGrouping : public std::numpunct<wchar_t> {
protected:
    wchar_t do_thousands_sep() const override { return L'.'; }
    std::string do_grouping() const override { return "\3"; }
};

void UseDotGrouping() { std::locale::global(std::locale(std::locale::classic(), new DotGrouping)); }

struct Counters {
    int bytes;
    int capacity;
    int count;  // bytesToWrite or bytesToRead
    std::int64_t size;
    int writePosition;
    std::int64_t readPosition;
};

std::wstring WriteText(const Counters& c) {
    return WriteTraceLine(c.bytes, c.capacity, c.count, c.size, c.writePosition, c.readPosition)
        .c_str();
}

std::wstring ReadText(const Counters& c) {
    return ReadTraceLine(c.bytes, c.capacity, c.count, c.size, c.writePosition, c.readPosition)
        .c_str();
}

// What a fresh wide stream makes of the two forms under the global locale.
std::wstring StreamedWrite(const Counters& c) {
    std::wostringstream line;
    line << L"Bytes written: " << c.bytes << L", _capacity: " << c.capacity << L", bytesToWrite: "
         << c.count << L", _size: " << c.size << L", _writePosition: " << c.writePosition
         << L", _readPosition: " << c.readPosition;
    return line.str();
}

std::wstring StreamedRead(const Counters& c) {
    std::wostringstream line;
    line << L"Bytes read: " << c.bytes << L", _capacity: " << c.capacity << L", bytesToRead: "
         << c.count << L", _size : " << c.size << L", _writePosition: " << c.writePosition
         << L", _readPosition: " << c.readPosition;
    return line.str();
}

constexpr int kCapacity = RingBufferCapacity;
constexpr std::int64_t k2To32 = std::int64_t{1} << 32;

const Counters kTable[] = {
    {0, 0, 0, 0, 0, 0},
    {1, 1, 1, 1, 1, 1},
    {320, kCapacity, 320, 320, 320, 0},
    {kCapacity, kCapacity, kCapacity, kCapacity, 0, kCapacity},
    {INT_MAX, kCapacity, kCapacity, INT_MAX, kCapacity - 1, INT_MAX},
    // Totals on either side of 2^32, where the 64-bit digits take over.
    {640, kCapacity, 640, k2To32 - 1, 2399999, k2To32 - 1 - kCapacity},
    {640, kCapacity, 640, k2To32, 2400000, k2To32},
    {640, kCapacity, 640, k2To32 + 1, 2400001, k2To32 + 1 - 640},
    // Zeros inside and at the end of the last nine digits.
    {640, kCapacity, 640, 5000000007, 7, 5000000000},
    {640, kCapacity, 640, 1000000000000000000, 0, 999999999999999999},
    {640, kCapacity, 640, INT64_MAX, 4935807, INT64_MAX - kCapacity},
    // Negatives never occur in a working ring; the text still is the stream's.
    {-1, -1, -1, -1, -1, -1},
    {INT_MIN, INT_MIN, INT_MIN, INT64_MIN, INT_MIN, INT64_MIN + 1},
};

class TraceLineTest : public RingTest {
protected:
    void TearDown() override { std::locale::global(std::locale::classic()); }
};

TEST_F(TraceLineTest, ClassicTextIsTheStreamsText) {
    ASSERT_TRUE(std::locale() == std::locale::classic());
    for (const Counters& counters : kTable) {
        SCOPED_TRACE(testing::Message() << "size " << counters.size);
        EXPECT_EQ(WriteText(counters), StreamedWrite(counters));
        EXPECT_EQ(ReadText(counters), StreamedRead(counters));
    }
}

TEST_F(TraceLineTest, WidestLineFillsItsBufferExactly) {
    const Counters widest{INT_MIN, INT_MIN, INT_MIN, INT64_MIN, INT_MIN, INT64_MIN};
    EXPECT_EQ(WriteText(widest), StreamedWrite(widest));
    EXPECT_EQ(WriteText(widest).size(), TraceLine::kLongest);
    EXPECT_LT(ReadText(widest).size(), TraceLine::kLongest);
}

TEST_F(TraceLineTest, FormatterFollowsAnotherGlobalLocaleAndComesBack) {
    const Counters counters{320, kCapacity, 320, 5000000007, 320, 0};
    UseDotGrouping();
    EXPECT_EQ(WriteText(counters),
              L"Bytes written: 320, _capacity: 5.760.000, bytesToWrite: 320, "
              L"_size: 5.000.000.007, _writePosition: 320, _readPosition: 0");
    EXPECT_EQ(ReadText(counters), StreamedRead(counters));
    std::locale::global(std::locale::classic());
    EXPECT_EQ(WriteText(counters),
              L"Bytes written: 320, _capacity: 5760000, bytesToWrite: 320, "
              L"_size: 5000000007, _writePosition: 320, _readPosition: 0");
}

#if defined(_WIN32)
// The DLL carries its own copy of the C++ library, linked in so that it
// imports only system DLLs, and with it its own global locale: a host's
// std::locale::global does not reach it, and the numbers stay plain.
TEST_F(TraceLineTest, HostGlobalLocaleDoesNotReachTheDll) {
    StartBoth();
    UseDotGrouping();
    WriteStream(320);
    EXPECT_EQ(log.Last(), WriteLine(320, 320, 320, 320, 0));
}
#else
TEST_F(TraceLineTest, NumbersFollowTheGlobalLocaleWhenTheLineIsBuilt) {
    StartBoth();
    UseDotGrouping();
    WriteStream(320);
    EXPECT_EQ(log.Last(),
              L"Bytes written: 320, _capacity: 5.760.000, bytesToWrite: 320, _size: 320, "
              L"_writePosition: 320, _readPosition: 0");
    std::locale::global(std::locale::classic());
    char out[100];
    ASSERT_EQ(ring.Read(out, 100, &log), 100);
    EXPECT_EQ(log.Last(), ReadLine(100, 100, 320, 320, 100));
}
#endif

}  // namespace
}  // namespace BexoTests
