// The wake-up limit: one slot with nothing but a mutex, a flag and a
// condition variable, in the shape of a ring so that the wake-up benchmarks
// run it through the same exchange as the rings. Carries the 8-byte time
// stamp at the start of each block.
#ifndef BEXO_BENCH_CONDVAR_PING_H
#define BEXO_BENCH_CONDVAR_PING_H

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace bench {

class CondvarPing {
public:
    int Write(const char* data, int bytes) {
        {
            std::lock_guard<std::mutex> guard(_mutex);
            std::memcpy(_stamp, data, sizeof _stamp);
            _full = true;
        }
        _ready.notify_one();
        return bytes;
    }
    int ReadBlocking(char* data, int bytes) {
        std::unique_lock<std::mutex> guard(_mutex);
        _ready.wait(guard, [this] { return _full; });
        std::memcpy(data, _stamp, sizeof _stamp);
        _full = false;
        return bytes;
    }

private:
    std::mutex _mutex;
    std::condition_variable _ready;
    bool _full = false;
    char _stamp[8] = {};
};

}  // namespace bench

#endif  // BEXO_BENCH_CONDVAR_PING_H
