// A fresh ring buffer and a recording logger for each test.
#ifndef BEXO_TAV_TESTS_RING_FIXTURE_H
#define BEXO_TAV_TESTS_RING_FIXTURE_H

#include <TavRingBuffer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "RecordingLogger.h"
#include "StreamPattern.h"
#include "TraceFormat.h"

namespace BexoTests {

using Velmor::Capture::Internal::RingBufferCapacity;
using Velmor::Capture::Internal::TavRingBuffer;

// The stream's bytes (StreamPattern.h): one, or count of them from first.
inline char StreamByte(std::int64_t position) { return PatternByte(position); }

inline std::vector<char> StreamBytes(std::int64_t first, int count) {
    std::vector<char> bytes(count);
    FillPattern(bytes.data(), first, count);
    return bytes;
}

class RingTest : public ::testing::Test {
protected:
    void StartReader(void* notifyEvent = nullptr) {
        ASSERT_TRUE(ring.Initialize(notifyEvent, true, &log));
    }
    void StartWriter() { ASSERT_TRUE(ring.Initialize(nullptr, false, nullptr)); }
    void StartBoth(void* notifyEvent = nullptr) {
        StartReader(notifyEvent);
        StartWriter();
        log.Clear();
    }

    // Writes count stream bytes from the stream's current end.
    int WriteStream(int count) {
        const std::vector<char> bytes = StreamBytes(written, count);
        const int stored = ring.Write(bytes.data(), count);
        written += stored;
        return stored;
    }

    // Writes count stream bytes in blocks of at most the capacity.
    void Advance(std::int64_t count) {
        while (count > 0) {
            const int block =
                count < RingBufferCapacity ? static_cast<int>(count) : RingBufferCapacity;
            WriteStream(block);
            count -= block;
        }
    }

    TavRingBuffer ring;
    RecordingLogger log;
    std::int64_t written = 0;
};

}  // namespace BexoTests

#endif  // BEXO_TAV_TESTS_RING_FIXTURE_H
