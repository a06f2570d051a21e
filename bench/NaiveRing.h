// The naive baseline: a byte ring under one mutex, with one condition
// variable for the blocking read. What a developer writes in an afternoon;
// it notifies on every write whether or not anyone waits.
#ifndef BEXO_BENCH_NAIVE_RING_H
#define BEXO_BENCH_NAIVE_RING_H

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

class NaiveRing {
public:
    explicit NaiveRing(int capacity) : _storage(capacity), _capacity(capacity) {}

    // Stores as much of the block as there is room for.
    int Write(const char* data, int bytes) {
        int stored;
        {
            std::lock_guard<std::mutex> guard(_mutex);
            stored = std::min(bytes, _capacity - _count);
            const int first = std::min(stored, _capacity - _head);
            std::memcpy(_storage.data() + _head, data, first);
            std::memcpy(_storage.data(), data + first, stored - first);
            _head = (_head + stored) % _capacity;
            _count += stored;
        }
        _readable.notify_one();
        return stored;
    }

    int Read(char* data, int bytes) {
        std::lock_guard<std::mutex> guard(_mutex);
        return Take(data, std::min(bytes, _count));
    }

    int ReadBlocking(char* data, int bytes) {
        std::unique_lock<std::mutex> guard(_mutex);
        _readable.wait(guard, [&] { return _count >= bytes; });
        return Take(data, bytes);
    }

private:
    int Take(char* data, int bytes) {
        const int tail = (_head - _count + _capacity) % _capacity;
        const int first = std::min(bytes, _capacity - tail);
        std::memcpy(data, _storage.data() + tail, first);
        std::memcpy(data + first, _storage.data(), bytes - first);
        _count -= bytes;
        return bytes;
    }

    std::mutex _mutex;
    std::condition_variable _readable;
    std::vector<char> _storage;
    int _capacity;
    int _head = 0;   // where the next byte is stored
    int _count = 0;  // bytes stored and not yet read
};

#endif  // BEXO_BENCH_NAIVE_RING_H
