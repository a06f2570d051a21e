// What the ring holds, as the schedule fuzzer knows it from the trace lines:
// for the current epoch (the time since the last Reader start reset the
// counters), which block of the Writer's numbered stream lies at each total
// position, and where the Reader's last read ended.
//
// The library's lock orders every trace line and every Reader start, and
// the fuzzer's loggers hand each message to the ledger while that lock is
// held, so the ledger sees the writes, reads and resets in the ring's own
// order. Each write line must continue where the last one ended, and each
// read line must begin where the last read ended (or, when the Writer lapped
// the Reader, exactly the capacity behind the total written): that is the
// "no byte twice, none skipped" rule. The bytes themselves are checked
// against the pieces the ledger names for them (Expected), after the call.
#ifndef BEXO_TAV_SCHEDULE_LEDGER_H
#define BEXO_TAV_SCHEDULE_LEDGER_H

#include <TavRingBuffer.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "../TraceFormat.h"

namespace BexoSchedule {

using Clock = std::chrono::steady_clock;
using Velmor::Capture::Internal::RingBufferCapacity;

// A run of the delivered bytes and the stream position they must show.
struct Piece {
    int offset;                 // in the caller's buffer
    std::int64_t streamOffset;  // position in the Writer's numbered stream
    int length;
};

class Ledger {
public:
    // A Reader start reset the counters: nothing written, nothing read.
    void NewEpoch(Clock::time_point now) {
        ++_epoch;
        _size = 0;
        _readEnd = 0;
        _blocks.clear();
        Dropped(now);
    }

    // A write line of the block of `length` bytes that begins at
    // streamOffset. Returns what is wrong with it, or empty.
    std::string OnWrite(const BexoTests::WriteTrace& t, int length, std::int64_t streamOffset,
                        Clock::time_point now) {
        const int stored = std::min(length, RingBufferCapacity);
        if (t.bytes != length || t.capacity != RingBufferCapacity || t.bytesToWrite != stored) {
            return "the write line does not describe the Write (" + std::to_string(length) +
                   " bytes)";
        }
        if (t.size - t.bytesToWrite != _size) {
            return "the write does not continue where the last one ended (_size was " +
                   std::to_string(_size) + ")";
        }
        if (t.writePosition != t.size % RingBufferCapacity || t.readPosition != _readEnd) {
            return "the write line's positions disagree with the totals (read end " +
                   std::to_string(_readEnd) + ")";
        }
        _blocks.push_back({_size, stored, streamOffset});
        _size = t.size;
        while (!_blocks.empty() &&
               _blocks.front().start + _blocks.front().length <= _size - RingBufferCapacity) {
            _blocks.pop_front();
        }
        _growth.emplace_back(now, Available());
        return {};
    }

    // A read line of a call that asked for request bytes. Fills expected
    // with the stream runs the delivered bytes must be. Returns what is
    // wrong, or empty.
    std::string OnRead(const BexoTests::ReadTrace& t, int request, bool read2,
                       std::vector<Piece>& expected, Clock::time_point now) {
        if (t.bytes != request || t.capacity != RingBufferCapacity) {
            return "the read line does not describe the call";
        }
        if (t.size != _size || t.writePosition != t.size % RingBufferCapacity) {
            return "the read line's _size is not the total written (" + std::to_string(_size) + ")";
        }
        const bool lapped = _size - _readEnd > RingBufferCapacity;
        const std::int64_t from = lapped ? _size - RingBufferCapacity : _readEnd;
        const std::int64_t start = t.readPosition - t.bytesToRead;
        if (start != from) {
            return "the read begins at " + std::to_string(start) + ", not at " +
                   std::to_string(from) + (lapped ? " (the oldest byte held)" : " (the last end)") +
                   ": bytes repeated or skipped";
        }
        const std::int64_t available = _size - from;
        const std::int64_t due = read2 ? request : std::min<std::int64_t>(request, available);
        if (t.bytesToRead != due || t.bytesToRead > available) {
            return "the read copied " + std::to_string(t.bytesToRead) + " bytes with " +
                   std::to_string(available) + " buffered";
        }
        expected.clear();
        std::int64_t at = start;
        auto block = std::upper_bound(
            _blocks.begin(), _blocks.end(), at,
            [](std::int64_t position, const Block& b) { return position < b.start; });
        if (t.bytesToRead > 0 && block == _blocks.begin()) {
            return "the read covers bytes no write stored";
        }
        if (block != _blocks.begin()) {
            --block;
        }
        while (at < t.readPosition) {
            if (block == _blocks.end() || at < block->start || at >= block->start + block->length) {
                return "the read covers bytes no write stored";
            }
            const std::int64_t end =
                std::min<std::int64_t>(t.readPosition, block->start + block->length);
            expected.push_back({static_cast<int>(at - start), block->stream + (at - block->start),
                                static_cast<int>(end - at)});
            at = end;
            ++block;
        }
        _readEnd = t.readPosition;
        Dropped(now);
        return {};
    }

    // What a read could take now: the overrun repair caps it at the capacity.
    std::int64_t Available() const {
        return std::min<std::int64_t>(_size - _readEnd, RingBufferCapacity);
    }

    // Since when at least count bytes have been buffered without a pause (a
    // read or a reset makes a new start); false when they are not.
    bool BufferedSince(int count, Clock::time_point& since) const {
        for (const auto& [when, available] : _growth) {
            if (available >= count) {
                since = when;
                return true;
            }
        }
        return false;
    }

    std::uint64_t Epoch() const { return _epoch; }
    std::int64_t Size() const { return _size; }

private:
    struct Block {
        std::int64_t start;   // total position of its first byte in this epoch
        int length;           // bytes stored
        std::int64_t stream;  // stream position of its first byte
    };

    void Dropped(Clock::time_point now) {
        _growth.clear();
        _growth.emplace_back(now, Available());
    }

    std::uint64_t _epoch = 0;
    std::int64_t _size = 0;
    std::int64_t _readEnd = 0;
    std::deque<Block> _blocks;
    // Available() after each change since the last read or reset, oldest
    // first: it only grows in between.
    std::vector<std::pair<Clock::time_point, std::int64_t>> _growth;
};

}  // namespace BexoSchedule

#endif  // BEXO_TAV_SCHEDULE_LEDGER_H
