#include "TraceLine.h"

#include <cstring>
#include <locale>
#include <sstream>

namespace Velmor::Capture::Internal {

namespace {

// What tells the two forms apart; every other piece is shared. The pieces
// are wide literals of known length, so that copying one is a few moves.
struct WritePieces {
    static constexpr wchar_t head[] = L"Bytes written: ";
    static constexpr wchar_t countLabel[] = L", bytesToWrite: ";
    static constexpr wchar_t sizeLabel[] = L", _size: ";
};
struct ReadPieces {
    static constexpr wchar_t head[] = L"Bytes read: ";
    static constexpr wchar_t countLabel[] = L", bytesToRead: ";
    static constexpr wchar_t sizeLabel[] = L", _size : ";
};
constexpr wchar_t kCapacityLabel[] = L", _capacity: ";
constexpr wchar_t kWritePositionLabel[] = L", _writePosition: ";
constexpr wchar_t kReadPositionLabel[] = L", _readPosition: ";

// The one sequence of pieces and numbers, for either kind of output.
template <class Pieces, class Out>
void Compose(Out& out, int bytes, int capacity, int count, std::int64_t size, int writePosition,
             std::int64_t readPosition) {
    out.Line(Pieces::head, bytes, kCapacityLabel, capacity, Pieces::countLabel, count,
             Pieces::sizeLabel, size, kWritePositionLabel, writePosition, kReadPositionLabel,
             readPosition);
}

template <class Pieces>
constexpr std::size_t PiecesLength() {
    return (sizeof Pieces::head + sizeof kCapacityLabel + sizeof Pieces::countLabel +
            sizeof Pieces::sizeLabel + sizeof kWritePositionLabel + sizeof kReadPositionLabel) /
               sizeof(wchar_t) -
           6;
}
// "-2147483648" four times and "-9223372036854775808" twice.
static_assert(PiecesLength<WritePieces>() + 4 * 11 + 2 * 20 == TraceLine::kLongest);
static_assert(PiecesLength<ReadPieces>() < PiecesLength<WritePieces>());

// "00" to "99", already wide: two digits per division, copied as one move.
struct DigitPairs {
    constexpr DigitPairs() : text() {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<wchar_t>(L'0' + i / 10);
            text[2 * i + 1] = static_cast<wchar_t>(L'0' + i % 10);
        }
    }
    wchar_t text[200];
};
constexpr DigitPairs kDigitPairs;

// Writes the classic locale's text (plain decimal, a leading minus sign, no
// grouping) into a buffer, back to front from its last unit: a number's
// digits come out last first, so they go straight to their place without
// being counted beforehand.
class ClassicText {
public:
    explicit ClassicText(wchar_t* last) : _at(last) { *_at = L'\0'; }

    template <class First, class... Rest>
    void Line(const First& first, const Rest&... rest) {
        if constexpr (sizeof...(rest) > 0) {
            Line(rest...);
        }
        Put(first);
    }

    const wchar_t* Start() const { return _at; }

private:
    static constexpr std::uint32_t kBillion = 1000000000;

    template <std::size_t N>
    void Put(const wchar_t (&piece)[N]) {
        _at -= N - 1;
        std::memcpy(_at, piece, (N - 1) * sizeof(wchar_t));
    }
    void Put(int value) {
        const std::uint32_t magnitude = static_cast<std::uint32_t>(value);
        PutDigits(value < 0 ? 0u - magnitude : magnitude);
        if (value < 0) {
            *--_at = L'-';
        }
    }
    void Put(std::int64_t value) {
        const std::uint64_t magnitude = static_cast<std::uint64_t>(value);
        PutDigits(value < 0 ? 0u - magnitude : magnitude);
        if (value < 0) {
            *--_at = L'-';
        }
    }

    void PutPair(wchar_t* at, std::uint32_t twoDigits) {
        std::memcpy(at, kDigitPairs.text + 2 * twoDigits, 2 * sizeof(wchar_t));
    }

    // Four digits per division, the two pairs of each four apart, so that the
    // steps do not wait for one another. 32-bit arithmetic: on i686 a 64-bit
    // division is a library call.
    void PutDigits(std::uint32_t value) {
        while (value >= 10000) {
            const std::uint32_t four = value % 10000;
            value /= 10000;
            _at -= 4;
            PutPair(_at, four / 100);
            PutPair(_at + 2, four % 100);
        }
        if (value >= 100) {
            _at -= 2;
            PutPair(_at, value % 100);
            value /= 100;
        }
        if (value >= 10) {
            _at -= 2;
            PutPair(_at, value);
        } else {
            *--_at = static_cast<wchar_t>(L'0' + value);
        }
    }

    // Totals stay below 2^32 for the first day and a half of streaming; past
    // that, the last nine digits with their zeros, then those above them.
    void PutDigits(std::uint64_t value) {
        if (value <= UINT32_MAX) {
            PutDigits(static_cast<std::uint32_t>(value));
            return;
        }
        PutNineDigits(static_cast<std::uint32_t>(value % kBillion));
        PutDigits(value / kBillion);
    }

    void PutNineDigits(std::uint32_t value) {
        const std::uint32_t high = value / 100000;
        const std::uint32_t low = value % 100000;
        _at -= 9;
        _at[0] = static_cast<wchar_t>(L'0' + high / 1000);
        PutPair(_at + 1, high / 10 % 100);
        PutPair(_at + 3, high % 10 * 10 + low / 10000);
        PutPair(_at + 5, low / 100 % 100);
        PutPair(_at + 7, low % 100);
    }

    wchar_t* _at;
};

class StreamText {
public:
    template <class... Items>
    void Line(const Items&... items) {
        (_stream << ... << items);
    }
    std::wstring Text() const { return _stream.str(); }

private:
    std::wostringstream _stream;
};

template <class Pieces>
const wchar_t* Build(wchar_t* last, std::wstring& streamed, int bytes, int capacity, int count,
                     std::int64_t size, int writePosition, std::int64_t readPosition) {
    // When the global locale is the classic one itself, taking it and
    // comparing it are pointer copies and a pointer comparison (GCC's
    // runtime, which both builds use, takes no lock and counts no reference
    // for it); only a host that has set another locale pays for the stream
    // that follows it.
    static const std::locale& classic = std::locale::classic();
    if (std::locale() == classic) {
        ClassicText out(last);
        Compose<Pieces>(out, bytes, capacity, count, size, writePosition, readPosition);
        return out.Start();
    }
    StreamText out;
    Compose<Pieces>(out, bytes, capacity, count, size, writePosition, readPosition);
    streamed = out.Text();
    return streamed.c_str();
}

}  // namespace

TraceLine::TraceLine(TraceForm form, int bytes, int capacity, int count, std::int64_t size,
                     int writePosition, std::int64_t readPosition)
    : _start(form == TraceForm::Write
                 ? Build<WritePieces>(_text + kLongest, _streamed, bytes, capacity, count, size,
                                      writePosition, readPosition)
                 : Build<ReadPieces>(_text + kLongest, _streamed, bytes, capacity, count, size,
                                     writePosition, readPosition)) {}

}  // namespace Velmor::Capture::Internal
