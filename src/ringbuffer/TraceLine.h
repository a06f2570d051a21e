// The one formatted message of the library: the line logged after every
// completed transfer, showing the request and every counter after it.
#ifndef BEXO_TAV_TRACE_LINE_H
#define BEXO_TAV_TRACE_LINE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace Velmor::Capture::Internal {

enum class TraceForm { Write, Read };

// The text of one trace line, alive as long as the object. Under the classic
// global locale it is written into the object itself, which lives on the
// caller's stack, so a logged transfer allocates nothing; under any other
// global locale it comes from a wide string stream, so that its numbers
// follow that locale as a stream's do.
class TraceLine {
public:
    // count is bytesToWrite or bytesToRead.
    TraceLine(TraceForm form, int bytes, int capacity, int count, std::int64_t size,
              int writePosition, std::int64_t readPosition);
    TraceLine(const TraceLine&) = delete;
    TraceLine& operator=(const TraceLine&) = delete;

    const wchar_t* c_str() const { return _start; }

    // The longest line: the write form with every number at its widest.
    static constexpr std::size_t kLongest = 172;

private:
    // Declared before _start, which points into one of them: the text ends
    // at the end of _text, or it is _streamed's.
    wchar_t _text[kLongest + 1];
    std::wstring _streamed;
    const wchar_t* _start;
};

// "Bytes written: 320, _capacity: 5760000, bytesToWrite: 320, _size: 320, ..."
inline TraceLine WriteTraceLine(int bytes, int capacity, int bytesToWrite, std::int64_t size,
                                int writePosition, std::int64_t readPosition) {
    return TraceLine(TraceForm::Write, bytes, capacity, bytesToWrite, size, writePosition,
                     readPosition);
}

// "Bytes read: 320, _capacity: 5760000, bytesToRead: 320, _size : 320, ..."
// (the read form has a space before the colon after _size).
inline TraceLine ReadTraceLine(int bytes, int capacity, int bytesToRead, std::int64_t size,
                               int writePosition, std::int64_t readPosition) {
    return TraceLine(TraceForm::Read, bytes, capacity, bytesToRead, size, writePosition,
                     readPosition);
}

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_TRACE_LINE_H
