// Every ring the benchmarks compare, behind one shape:
//   int Write(const char*, int)  stores up to that many bytes, returns how many;
//   int Read(char*, int)         takes up to that many, never waits;
//   int ReadBlocking(char*, int) waits for exactly that many (when the ring can);
//   kOverwrites                  true when Write never refuses and the
//                                streaming writer must hold itself back.
// All of them get the same storage size as ours.
#ifndef BEXO_BENCH_RINGS_H
#define BEXO_BENCH_RINGS_H

#include <TavRingBuffer.h>
#include <jack/ringbuffer.h>

#include <readerwriterqueue/readerwritercircularbuffer.h>
#include <boost/lockfree/spsc_queue.hpp>
#include <cstring>
#include <vector>

#include "NaiveRing.h"

namespace bench {

using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::IRingBuffer;
using Velmor::Capture::Internal::LogLevel;
using Velmor::Capture::Internal::RingBufferCapacity;
using Velmor::Capture::Internal::TavRingBuffer;

// Receives every message and throws it away: what remains is the price of
// building the messages and of the calls.
class DiscardLogger final : public ILogger {
public:
    int Log(LogLevel, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
            int) override {
        return 0;
    }
};

// Our own object, used through IRingBuffer as a host holding the singleton
// would, with both roles started.
class TavRing {
public:
    static constexpr bool kOverwrites = true;

    explicit TavRing(ILogger* logger = nullptr) : _ring(_object), _logger(logger) {
        _ring.Initialize(nullptr, true, logger);
        _ring.Initialize(nullptr, false, nullptr);
    }
    ~TavRing() {
        _ring.Uninitialize(false);
        _ring.Uninitialize(true);
    }
    TavRing(const TavRing&) = delete;
    TavRing& operator=(const TavRing&) = delete;

    int Write(const char* data, int bytes) { return _ring.Write(data, bytes); }
    int Read(char* data, int bytes) { return _ring.Read(data, bytes, _logger); }
    int ReadBlocking(char* data, int bytes) { return _ring.Read2(data, bytes, _logger); }

private:
    TavRingBuffer _object;
    IRingBuffer& _ring;
    ILogger* _logger;
};

// The singleton through the six plain exports, as a host that only links
// them sees it.
class TavExports {
public:
    static constexpr bool kOverwrites = true;

    TavExports() {
        ::Initialize(true, nullptr);
        ::Initialize(false, nullptr);
    }
    ~TavExports() {
        ::Uninitialize(false);
        ::Uninitialize(true);
    }
    TavExports(const TavExports&) = delete;
    TavExports& operator=(const TavExports&) = delete;

    int Write(const char* data, int bytes) { return ::Write(data, bytes); }
    int Read(char* data, int bytes) { return ::Read(data, bytes, nullptr); }
    int ReadBlocking(char* data, int bytes) { return ::Read2(data, bytes, nullptr); }
};

// The Reader's event-driven mode on Linux: Initialize2 with an event of the
// library's own, all-or-nothing Read, and a wait on the event between reads.
class TavEventRing {
public:
    static constexpr bool kOverwrites = true;

    TavEventRing() : _event(TavEventCreate(false)) {
        _object.Initialize(_event, true, nullptr);
        _object.Initialize(nullptr, false, nullptr);
    }
    ~TavEventRing() {
        _object.Uninitialize(false);
        _object.Uninitialize(true);
        TavEventDestroy(_event);
    }
    TavEventRing(const TavEventRing&) = delete;
    TavEventRing& operator=(const TavEventRing&) = delete;

    int Write(const char* data, int bytes) { return _object.Write(data, bytes); }
    int ReadBlocking(char* data, int bytes) {
        for (;;) {
            const int got = _object.Read(data, bytes, nullptr);
            if (got != 0) {
                return got;
            }
            TavEventWait(_event, -1);
        }
    }

private:
    void* _event;
    TavRingBuffer _object;
};

class JackRing {
public:
    static constexpr bool kOverwrites = false;

    JackRing() : _ring(jack_ringbuffer_create(RingBufferCapacity)) {}
    ~JackRing() { jack_ringbuffer_free(_ring); }
    JackRing(const JackRing&) = delete;
    JackRing& operator=(const JackRing&) = delete;

    int Write(const char* data, int bytes) {
        return static_cast<int>(jack_ringbuffer_write(_ring, data, bytes));
    }
    int Read(char* data, int bytes) {
        return static_cast<int>(jack_ringbuffer_read(_ring, data, bytes));
    }

private:
    jack_ringbuffer_t* _ring;
};

class BoostRing {
public:
    static constexpr bool kOverwrites = false;

    BoostRing() : _queue(RingBufferCapacity) {}

    int Write(const char* data, int bytes) { return static_cast<int>(_queue.push(data, bytes)); }
    int Read(char* data, int bytes) { return static_cast<int>(_queue.pop(data, bytes)); }

private:
    boost::lockfree::spsc_queue<char> _queue;
};

// moodycamel's buffer holds elements, not bytes: each element is one block of
// Bytes, copied in by the enqueue and out by the dequeue, as in a byte ring.
template <int Bytes>
class MoodycamelRing {
public:
    static constexpr bool kOverwrites = false;

    MoodycamelRing() : _queue(RingBufferCapacity / Bytes) {}

    // Whole blocks only: a shorter request (the remainder of a block the
    // streaming writer could not place) never happens, as 0 or Bytes is stored.
    int Write(const char* data, int bytes) {
        return bytes == Bytes && _queue.try_enqueue(*AsBlock(data)) ? Bytes : 0;
    }
    int Read(char* data, int bytes) {
        return bytes == Bytes && _queue.try_dequeue(*AsBlock(data)) ? Bytes : 0;
    }
    int ReadBlocking(char* data, int bytes) {
        _queue.wait_dequeue(*AsBlock(data));
        return bytes;
    }

private:
    struct Block {
        char bytes[Bytes];
    };
    // A block of chars has the alignment of char, so any byte buffer holds one.
    static const Block* AsBlock(const char* data) { return reinterpret_cast<const Block*>(data); }
    static Block* AsBlock(char* data) { return reinterpret_cast<Block*>(data); }

    moodycamel::BlockingReaderWriterCircularBuffer<Block> _queue;
};

class NaiveBaseline {
public:
    static constexpr bool kOverwrites = false;

    NaiveBaseline() : _ring(RingBufferCapacity) {}

    int Write(const char* data, int bytes) { return _ring.Write(data, bytes); }
    int Read(char* data, int bytes) { return _ring.Read(data, bytes); }
    int ReadBlocking(char* data, int bytes) { return _ring.ReadBlocking(data, bytes); }

private:
    NaiveRing _ring;
};

// The limit for one thread: the two copies any copying ring makes, into
// storage of the same size and out again, with no bookkeeping at all.
class MemcpyLimit {
public:
    static constexpr bool kOverwrites = true;

    MemcpyLimit() : _storage(RingBufferCapacity) {}

    int Write(const char* data, int bytes) {
        if (bytes > RingBufferCapacity - _writeOffset) {
            _writeOffset = 0;
        }
        std::memcpy(_storage.data() + _writeOffset, data, bytes);
        _writeOffset += bytes;
        return bytes;
    }
    int Read(char* data, int bytes) {
        if (bytes > RingBufferCapacity - _readOffset) {
            _readOffset = 0;
        }
        std::memcpy(data, _storage.data() + _readOffset, bytes);
        _readOffset += bytes;
        return bytes;
    }

private:
    std::vector<char> _storage;
    int _writeOffset = 0;
    int _readOffset = 0;
};

}  // namespace bench

#endif  // BEXO_BENCH_RINGS_H
