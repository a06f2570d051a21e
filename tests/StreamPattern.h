// The byte stream that tests write: every byte follows from its position
// alone, so a reader can tell the position of any run of bytes it gets, and
// a lost, repeated or reordered byte cannot pass for the right one (short
// runs aside, whose few bytes could match by chance).
//
// It needs nothing but <cstdint>, so that a host that includes only the
// public header (tests/windows/HostStream.cpp) can share it.
#ifndef BEXO_TAV_TESTS_STREAM_PATTERN_H
#define BEXO_TAV_TESTS_STREAM_PATTERN_H

#include <cstdint>

namespace BexoTests {

// Cheap enough for the Writer to make gigabytes, and distinct for every
// group of eight positions (the multiplier is odd, and the xor-shift keeps
// it a bijection). The group index starts at 1: Mix(0) would be eight zero
// bytes, which silence could pass for.
inline std::uint64_t Mix(std::uint64_t value) {
    value *= 0x9E3779B97F4A7C15ull;
    return value ^ (value >> 29);
}

inline std::uint64_t PatternWord(std::int64_t position) {
    return Mix((static_cast<std::uint64_t>(position) >> 3) + 1);
}

inline char PatternByte(std::int64_t position) {
    return static_cast<char>(PatternWord(position) >> (8 * (position & 7)));
}

// Calls each(index, expected byte) for count bytes from position, mixing
// once per eight bytes; stops early when each returns false.
template <typename Each>
inline void ForPattern(std::int64_t position, int count, Each each) {
    int i = 0;
    while (i < count) {
        const std::int64_t at = position + i;
        std::uint64_t word = PatternWord(at) >> (8 * (at & 7));
        for (int lane = static_cast<int>(at & 7); lane < 8 && i < count; ++lane, ++i) {
            if (!each(i, static_cast<char>(word))) {
                return;
            }
            word >>= 8;
        }
    }
}

inline void FillPattern(char* out, std::int64_t position, int count) {
    ForPattern(position, count, [out](int i, char byte) {
        out[i] = byte;
        return true;
    });
}

// Index of the first byte that is not the pattern from position, or -1.
inline int FirstMismatch(const char* data, std::int64_t position, int count) {
    int mismatch = -1;
    ForPattern(position, count, [&](int i, char byte) {
        if (data[i] != byte) {
            mismatch = i;
            return false;
        }
        return true;
    });
    return mismatch;
}

}  // namespace BexoTests

#endif  // BEXO_TAV_TESTS_STREAM_PATTERN_H
