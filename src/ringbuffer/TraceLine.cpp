#include "TraceLine.h"

#include <cstring>
#include <locale>
#include <sstream>

namespace Velmor::Capture::Internal {

namespace {

// An ASCII piece of the line, already wide, with its length.
struct Piece {
    template <std::size_t N>
    constexpr Piece(const wchar_t (&literal)[N]) : text(literal), length(N - 1) {}
    const wchar_t* text;
    std::size_t length;
};

// What tells the two forms apart; every other piece is shared.
struct Form {
    Piece head;
    Piece countLabel;
    Piece sizeLabel;
};

constexpr Form kWriteForm{L"Bytes written: ", L", bytesToWrite: ", L", _size: "};
constexpr Form kReadForm{L"Bytes read: ", L", bytesToRead: ", L", _size : "};
constexpr Piece kCapacityLabel{L", _capacity: "};
constexpr Piece kWritePositionLabel{L", _writePosition: "};
constexpr Piece kReadPositionLabel{L", _readPosition: "};

// "-2147483648" and "-9223372036854775808".
constexpr std::size_t kWidestInt = 11;
constexpr std::size_t kWidestInt64 = 20;
static_assert(kWriteForm.head.length + kCapacityLabel.length + kWriteForm.countLabel.length +
                      kWriteForm.sizeLabel.length + kWritePositionLabel.length +
                      kReadPositionLabel.length + 4 * kWidestInt + 2 * kWidestInt64 ==
                  TraceLine::kLongest,
              "the write form is the longer one");
static_assert(kReadForm.head.length + kReadForm.countLabel.length + kReadForm.sizeLabel.length <=
              kWriteForm.head.length + kWriteForm.countLabel.length + kWriteForm.sizeLabel.length);

// Writes the line in the classic locale's text (plain decimal, a leading minus
// sign, no grouping) straight into a buffer of at least kLongest + 1 units.
class ClassicText {
public:
    explicit ClassicText(wchar_t* out) : _out(out) {}

    ClassicText& operator<<(const Piece& piece) {
        std::memcpy(_out, piece.text, piece.length * sizeof(wchar_t));
        _out += piece.length;
        return *this;
    }
    ClassicText& operator<<(int value) {
        std::uint32_t magnitude = static_cast<std::uint32_t>(value);
        if (value < 0) {
            *_out++ = L'-';
            magnitude = 0u - magnitude;
        }
        PutDigits(magnitude);
        return *this;
    }
    ClassicText& operator<<(std::int64_t value) {
        std::uint64_t magnitude = static_cast<std::uint64_t>(value);
        if (value < 0) {
            *_out++ = L'-';
            magnitude = 0u - magnitude;
        }
        PutDigits(magnitude);
        return *this;
    }
    void End() { *_out = L'\0'; }

private:
    static constexpr std::uint32_t kBillion = 1000000000;

    // 32-bit arithmetic for every value that fits: on i686 a 64-bit division
    // is a library call, and the totals stay below 2^32 for the first day and
    // a half of streaming.
    void PutDigits(std::uint32_t value) {
        wchar_t digits[10];
        wchar_t* first = digits + 10;
        do {
            *--first = static_cast<wchar_t>(L'0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (first != digits + 10) {
            *_out++ = *first++;
        }
    }
    // Wider totals: the digits above the last nine first, then those nine
    // with their leading zeros.
    void PutDigits(std::uint64_t value) {
        if (value <= UINT32_MAX) {
            PutDigits(static_cast<std::uint32_t>(value));
            return;
        }
        PutDigits(value / kBillion);
        std::uint32_t low = static_cast<std::uint32_t>(value % kBillion);
        for (int i = 8; i >= 0; --i) {
            _out[i] = static_cast<wchar_t>(L'0' + low % 10);
            low /= 10;
        }
        _out += 9;
    }

    wchar_t* _out;
};

// A wide string stream takes the pieces as plain strings.
std::wostream& operator<<(std::wostream& stream, const Piece& piece) {
    return stream.write(piece.text, static_cast<std::streamsize>(piece.length));
}

// The one sequence of pieces and numbers, for either kind of output.
template <class Out>
void Compose(Out& out, const Form& form, int bytes, int capacity, int count, std::int64_t size,
             int writePosition, std::int64_t readPosition) {
    out << form.head << bytes << kCapacityLabel << capacity << form.countLabel << count
        << form.sizeLabel << size << kWritePositionLabel << writePosition << kReadPositionLabel
        << readPosition;
}

}  // namespace

TraceLine::TraceLine(TraceForm form, int bytes, int capacity, int count, std::int64_t size,
                     int writePosition, std::int64_t readPosition) {
    const Form& pieces = form == TraceForm::Write ? kWriteForm : kReadForm;
    // Comparing with the classic locale is a pointer comparison when the
    // global locale is the classic one itself; only a host that has set
    // another pays for the stream that follows it.
    if (std::locale() == std::locale::classic()) {
        ClassicText text(_text);
        Compose(text, pieces, bytes, capacity, count, size, writePosition, readPosition);
        text.End();
        return;
    }
    std::wostringstream stream;
    Compose(stream, pieces, bytes, capacity, count, size, writePosition, readPosition);
    _streamed = stream.str();
}

}  // namespace Velmor::Capture::Internal
