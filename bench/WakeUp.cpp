// Wake-up latency: the Reader sleeps in a blocking read, the Writer stamps the
// time into a block and writes it, the Reader takes the time again as soon as
// its read returns. The limit is a bare condition-variable ping.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Registry.h"
#include "Rings.h"

namespace bench {

namespace {

constexpr int kWakeUps = 10000;
constexpr int kBlockBytes = 640;
// Long enough for every Reader to be asleep in its wait when the block
// comes, moodycamel's semaphore included, which spins a while first.
constexpr auto kPause = std::chrono::microseconds(200);

using Clock = std::chrono::steady_clock;

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Spins rather than sleeps: the Writer's own wake-up stays out of the figure.
void Pause() {
    const auto until = Clock::now() + kPause;
    while (Clock::now() < until) {
    }
}

void WaitFor(const std::atomic<int>& done, int count) {
    while (done.load(std::memory_order_acquire) < count) {
    }
}

void Report(benchmark::State& state, std::vector<std::int64_t>& latencies) {
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double fraction) {
        return static_cast<double>(latencies[static_cast<std::size_t>(
                   fraction * static_cast<double>(latencies.size() - 1))]) /
               1000.0;
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["wakeups"] = static_cast<double>(latencies.size());
}

template <class Ring>
void RingWakeUp(benchmark::State& state) {
    for (auto _ : state) {
        Ring ring;
        std::vector<std::int64_t> latencies(kWakeUps);
        std::atomic<int> done{0};
        std::thread reader([&] {
            std::vector<char> block(kBlockBytes);
            for (int i = 0; i < kWakeUps; ++i) {
                ring.ReadBlocking(block.data(), kBlockBytes);
                const std::int64_t now = Now();
                std::int64_t stamp;
                std::memcpy(&stamp, block.data(), sizeof stamp);
                latencies[i] = now - stamp;
                done.store(i + 1, std::memory_order_release);
            }
        });
        std::vector<char> block(kBlockBytes);
        for (int i = 0; i < kWakeUps; ++i) {
            WaitFor(done, i);
            Pause();
            const std::int64_t stamp = Now();
            std::memcpy(block.data(), &stamp, sizeof stamp);
            ring.Write(block.data(), kBlockBytes);
        }
        reader.join();
        Report(state, latencies);
    }
}

// The same exchange with nothing but a mutex, a flag and a condition variable.
void CondvarPing(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable ready;
        bool full = false;
        std::int64_t stamp = 0;
        std::vector<std::int64_t> latencies(kWakeUps);
        std::atomic<int> done{0};
        std::thread reader([&] {
            for (int i = 0; i < kWakeUps; ++i) {
                std::unique_lock<std::mutex> guard(mutex);
                ready.wait(guard, [&] { return full; });
                latencies[i] = Now() - stamp;
                full = false;
                guard.unlock();
                done.store(i + 1, std::memory_order_release);
            }
        });
        for (int i = 0; i < kWakeUps; ++i) {
            WaitFor(done, i);
            Pause();
            {
                std::lock_guard<std::mutex> guard(mutex);
                stamp = Now();
                full = true;
            }
            ready.notify_one();
        }
        reader.join();
        Report(state, latencies);
    }
}

void Configure(benchmark::internal::Benchmark* benchmark) {
    benchmark->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterWakeUp() {
    Configure(benchmark::RegisterBenchmark("wakeup/tav-read2", RingWakeUp<TavRing>));
    Configure(benchmark::RegisterBenchmark("wakeup/tav-event", RingWakeUp<TavEventRing>));
    Configure(
        benchmark::RegisterBenchmark("wakeup/moodycamel", RingWakeUp<MoodycamelRing<kBlockBytes>>));
    Configure(benchmark::RegisterBenchmark("wakeup/naive", RingWakeUp<NaiveBaseline>));
    Configure(benchmark::RegisterBenchmark("wakeup/condvar", CondvarPing));
}

}  // namespace bench
