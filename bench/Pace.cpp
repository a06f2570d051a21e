// The pace of Read2's silence while no Writer is started: a Reader calling
// it in a loop for a second, with each count, and the bytes per millisecond
// it got (32 is the stream's rate).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "Registry.h"
#include "Rings.h"

namespace bench {

namespace {

void SilencePace(benchmark::State& state, int bytes) {
    TavRingBuffer ring;
    ring.Initialize(nullptr, true, nullptr);  // a Reader, no Writer
    std::vector<char> out(bytes);
    double rate = 0;
    for (auto _ : state) {
        std::int64_t delivered = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + std::chrono::seconds(1);
        std::chrono::steady_clock::time_point now;
        do {
            delivered += ring.Read2(out.data(), bytes, nullptr);
            now = std::chrono::steady_clock::now();
        } while (now < until);
        rate = delivered / std::chrono::duration<double, std::milli>(now - start).count();
    }
    ring.Uninitialize(true);
    state.counters["bytes_per_ms"] = rate;
}

}  // namespace

void RegisterPace() {
    for (const int bytes : {1, 16, 100, 640, 4000}) {
        benchmark::RegisterBenchmark(
            ("pace/tav-read2/" + std::to_string(bytes)).c_str(),
            [bytes](benchmark::State& state) { SilencePace(state, bytes); })
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace bench
