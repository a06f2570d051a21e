// Wake-up latency: the Reader sleeps in a blocking read, the Writer stamps the
// time into a block and writes it, the Reader takes the time again as soon as
// its read returns. The limit is a bare condition-variable ping.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CondvarPing.h"
#include "Cpus.h"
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

// Appends count wake-ups of a fresh Ring to latencies.
template <class Ring>
void Round(std::vector<std::int64_t>& latencies, int count) {
    Ring ring;
    const std::size_t first = latencies.size();
    latencies.resize(first + count);
    std::atomic<int> done{0};
    std::thread reader([&] {
        PinOtherThread();
        std::vector<char> block(kBlockBytes);
        for (int i = 0; i < count; ++i) {
            ring.ReadBlocking(block.data(), kBlockBytes);
            const std::int64_t now = Now();
            std::int64_t stamp;
            std::memcpy(&stamp, block.data(), sizeof stamp);
            latencies[first + i] = now - stamp;
            done.store(i + 1, std::memory_order_release);
        }
    });
    std::vector<char> block(kBlockBytes);
    for (int i = 0; i < count; ++i) {
        WaitFor(done, i);
        Pause();
        const std::int64_t stamp = Now();
        std::memcpy(block.data(), &stamp, sizeof stamp);
        ring.Write(block.data(), kBlockBytes);
    }
    reader.join();
}

void Report(benchmark::State& state, const std::string& name,
            std::vector<std::int64_t>& latencies) {
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double fraction) {
        return static_cast<double>(latencies[static_cast<std::size_t>(
                   fraction * static_cast<double>(latencies.size() - 1))]) /
               1000.0;
    };
    state.counters[name + ".p50_us"] = at(0.50);
    state.counters[name + ".p99_us"] = at(0.99);
    state.counters[name + ".wakeups"] = static_cast<double>(latencies.size());
}

// The rings take turns, a short round each, so that a change in the load of
// the machine falls on all of them alike rather than on whichever ran then.
void WakeUps(benchmark::State& state) {
    constexpr int kRounds = 20;
    for (auto _ : state) {
        std::vector<std::int64_t> read2, event, moodycamel, naive, ping;
        for (int round = 0; round < kRounds; ++round) {
            Round<TavRing>(read2, kWakeUps / kRounds);
            Round<TavEventRing>(event, kWakeUps / kRounds);
            Round<MoodycamelRing<kBlockBytes>>(moodycamel, kWakeUps / kRounds);
            Round<NaiveBaseline>(naive, kWakeUps / kRounds);
            Round<CondvarPing>(ping, kWakeUps / kRounds);
        }
        Report(state, "tav-read2", read2);
        Report(state, "tav-event", event);
        Report(state, "moodycamel", moodycamel);
        Report(state, "naive", naive);
        Report(state, "condvar", ping);
    }
}

}  // namespace

void RegisterWakeUp() {
    benchmark::RegisterBenchmark("wakeup/all", WakeUps)
        ->Iterations(1)
        ->Repetitions(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
