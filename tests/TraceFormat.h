// The trace lines, spelled out independently of the library's formatter:
// the lines a test expects, and the parser of read lines for tests that must
// learn the counters from them.
#ifndef BEXO_TAV_TESTS_TRACE_FORMAT_H
#define BEXO_TAV_TESTS_TRACE_FORMAT_H

#include <cstdint>
#include <cwchar>
#include <string>

namespace BexoTests {

inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

inline std::wstring WriteLine(int bytes, int bytesToWrite, std::int64_t size, int writePosition,
                              std::int64_t readPosition, int capacity = 5760000) {
    return Wide(
        "Bytes written: " + std::to_string(bytes) + ", _capacity: " + std::to_string(capacity) +
        ", bytesToWrite: " + std::to_string(bytesToWrite) + ", _size: " + std::to_string(size) +
        ", _writePosition: " + std::to_string(writePosition) +
        ", _readPosition: " + std::to_string(readPosition));
}

inline std::wstring ReadLine(int bytes, int bytesToRead, std::int64_t size, int writePosition,
                             std::int64_t readPosition, int capacity = 5760000) {
    return Wide(
        "Bytes read: " + std::to_string(bytes) + ", _capacity: " + std::to_string(capacity) +
        ", bytesToRead: " + std::to_string(bytesToRead) + ", _size : " + std::to_string(size) +
        ", _writePosition: " + std::to_string(writePosition) +
        ", _readPosition: " + std::to_string(readPosition));
}

// The numbers of a read trace line, in the line's order.
struct ReadTrace {
    int bytes, capacity, bytesToRead;
    long long size;
    int writePosition;
    long long readPosition;
};

// True when line is a read trace line, exactly as ReadLine spells one; fills
// trace. A scan alone would let a space in the pattern match none and ignore
// what follows, so the numbers found must give back the very line.
inline bool ParseReadLine(const std::wstring& line, ReadTrace& trace) {
    ReadTrace t{};
    if (std::swscanf(line.c_str(),
                     L"Bytes read: %d, _capacity: %d, bytesToRead: %d, _size : %lld, "
                     L"_writePosition: %d, _readPosition: %lld",
                     &t.bytes, &t.capacity, &t.bytesToRead, &t.size, &t.writePosition,
                     &t.readPosition) != 6 ||
        ReadLine(t.bytes, t.bytesToRead, t.size, t.writePosition, t.readPosition, t.capacity) !=
            line) {
        return false;
    }
    trace = t;
    return true;
}

}  // namespace BexoTests

#endif  // BEXO_TAV_TESTS_TRACE_FORMAT_H
