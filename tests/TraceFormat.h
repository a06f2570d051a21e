// Expected trace lines, spelled out independently of the library's formatter.
#ifndef BEXO_TAV_TESTS_TRACE_FORMAT_H
#define BEXO_TAV_TESTS_TRACE_FORMAT_H

#include <cstdint>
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

}  // namespace BexoTests

#endif  // BEXO_TAV_TESTS_TRACE_FORMAT_H
