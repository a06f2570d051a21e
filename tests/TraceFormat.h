// The trace lines, spelled out independently of the library's formatter:
// the lines a test expects, and the parser of read lines for tests that must
// learn the counters from them.
#ifndef BEXO_TAV_TESTS_TRACE_FORMAT_H
#define BEXO_TAV_TESTS_TRACE_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The integers of a line, in order; a '-' right before digits makes one
// negative. Written out rather than scanned with swscanf, whose "%lld" the
// Windows runtime does not read.
inline std::vector<long long> NumbersIn(const std::wstring& line) {
    std::vector<long long> numbers;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] < L'0' || line[i] > L'9') {
            continue;
        }
        const bool negative = i > 0 && line[i - 1] == L'-';
        long long value = 0;
        for (; i < line.size() && line[i] >= L'0' && line[i] <= L'9'; ++i) {
            value = value * 10 + (line[i] - L'0');
        }
        numbers.push_back(negative ? -value : value);
    }
    return numbers;
}

// The numbers of a read trace line, in the line's order.
struct ReadTrace {
    int bytes, capacity, bytesToRead;
    long long size;
    int writePosition;
    long long readPosition;
};

// The numbers of a write trace line, in the line's order.
struct WriteTrace {
    int bytes, capacity, bytesToWrite;
    long long size;
    int writePosition;
    long long readPosition;
};

// True when line is a read trace line, exactly as ReadLine spells one; fills
// trace. The numbers found must give back the very line, so that a line of
// another shape cannot pass.
inline bool ParseReadLine(const std::wstring& line, ReadTrace& trace) {
    const std::vector<long long> n = NumbersIn(line);
    if (n.size() != 6) {
        return false;
    }
    const ReadTrace t{static_cast<int>(n[0]), static_cast<int>(n[1]),
                      static_cast<int>(n[2]), n[3],
                      static_cast<int>(n[4]), n[5]};
    if (ReadLine(t.bytes, t.bytesToRead, t.size, t.writePosition, t.readPosition, t.capacity) !=
        line) {
        return false;
    }
    trace = t;
    return true;
}

// The same for a write trace line, as WriteLine spells one.
inline bool ParseWriteLine(const std::wstring& line, WriteTrace& trace) {
    const std::vector<long long> n = NumbersIn(line);
    if (n.size() != 6) {
        return false;
    }
    const WriteTrace t{static_cast<int>(n[0]), static_cast<int>(n[1]),
                       static_cast<int>(n[2]), n[3],
                       static_cast<int>(n[4]), n[5]};
    if (WriteLine(t.bytes, t.bytesToWrite, t.size, t.writePosition, t.readPosition, t.capacity) !=
        line) {
        return false;
    }
    trace = t;
    return true;
}

}  // namespace BexoTests

#endif  // BEXO_TAV_TESTS_TRACE_FORMAT_H
