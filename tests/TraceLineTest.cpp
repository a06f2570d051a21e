// The trace line's numbers follow the global locale of the moment, as any
// wide stream's do; under the classic locale they are plain decimals.
#include <locale>
#include <string>

#include "RingFixture.h"

namespace BexoTests {
namespace {

// Groups digits by threes with a dot, as some national locales do.
class DotGrouping : public std::numpunct<wchar_t> {
protected:
    wchar_t do_thousands_sep() const override { return L'.'; }
    std::string do_grouping() const override { return "\3"; }
};

class TraceLineTest : public RingTest {
protected:
    void TearDown() override { std::locale::global(std::locale::classic()); }
};

#if defined(_WIN32)
// The DLL carries its own copy of the C++ library, linked in so that it
// imports only system DLLs, and with it its own global locale: a host's
// std::locale::global does not reach it, and the numbers stay plain.
TEST_F(TraceLineTest, HostGlobalLocaleDoesNotReachTheDll) {
    StartBoth();
    std::locale::global(std::locale(std::locale::classic(), new DotGrouping));
    WriteStream(320);
    EXPECT_EQ(log.Last(), WriteLine(320, 320, 320, 320, 0));
}
#else
TEST_F(TraceLineTest, NumbersFollowTheGlobalLocaleWhenTheLineIsBuilt) {
    StartBoth();
    std::locale::global(std::locale(std::locale::classic(), new DotGrouping));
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
