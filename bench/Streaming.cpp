// Two threads stream 1 GiB: the Writer on its own thread, the Reader on the
// benchmark's, polling with Read or blocking with the ring's blocking read.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Cpus.h"
#include "Registry.h"
#include "Rings.h"

namespace bench {

namespace {

constexpr std::int64_t kStreamBytes = std::int64_t{1} << 30;

enum class Reading { Polling, Blocking };

template <class Ring, Reading reading>
double Stream(Ring& ring, int bytes) {
    std::atomic<std::int64_t> received{0};
    const auto start = std::chrono::steady_clock::now();

    std::thread writer([&] {
        PinOtherThread();
        std::vector<char> block(bytes, 'w');
        std::int64_t sent = 0;
        int offset = 0;
        while (sent < kStreamBytes) {
            // Our ring never refuses a write and overwrites unread bytes
            // instead, as audio wants; here the Writer holds back so that
            // every byte arrives and the rate is that of a lossless stream.
            if (Ring::kOverwrites &&
                sent - received.load(std::memory_order_acquire) > RingBufferCapacity - bytes) {
                std::this_thread::yield();
                continue;
            }
            const int stored = ring.Write(block.data() + offset, bytes - offset);
            if (stored == 0) {
                std::this_thread::yield();
                continue;
            }
            sent += stored;
            offset = (offset + stored) % bytes;
        }
    });

    std::vector<char> block(bytes);
    std::int64_t total = 0;
    while (total < kStreamBytes) {
        int got;
        if constexpr (reading == Reading::Blocking) {
            got = ring.ReadBlocking(block.data(), bytes);
        } else {
            got = ring.Read(block.data(), bytes);
        }
        if (got == 0) {
            std::this_thread::yield();
            continue;
        }
        total += got;
        received.store(total, std::memory_order_release);
    }
    writer.join();
    benchmark::DoNotOptimize(block.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The limit: the same bytes, in the same blocks, copied into storage of the
// ring's size and out again on one thread, with nothing to coordinate.
double CopyInAndOut(int bytes, bool outToo) {
    std::vector<char> in(bytes, 'w');
    std::vector<char> out(bytes);
    std::vector<char> storage(RingBufferCapacity);
    const auto start = std::chrono::steady_clock::now();
    int offset = 0;
    for (std::int64_t done = 0; done < kStreamBytes; done += bytes) {
        if (bytes > RingBufferCapacity - offset) {
            offset = 0;
        }
        std::memcpy(storage.data() + offset, in.data(), bytes);
        if (outToo) {
            std::memcpy(out.data(), storage.data() + offset, bytes);
        }
        benchmark::ClobberMemory();
        offset += bytes;
    }
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(benchmark::State& state, double seconds) {
    state.SetIterationTime(seconds);
    state.SetBytesProcessed(kStreamBytes);
}

void Configure(benchmark::internal::Benchmark* benchmark) {
    benchmark->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseManualTime()->Unit(
        benchmark::kMillisecond);
}

template <class Ring, Reading reading>
void Register(const std::string& name, int bytes) {
    Configure(benchmark::RegisterBenchmark(
        ("stream/" + name + "/" + std::to_string(bytes)).c_str(), [bytes](benchmark::State& state) {
            for (auto _ : state) {
                Ring ring;
                Report(state, Stream<Ring, reading>(ring, bytes));
            }
        }));
}

template <int Bytes>
void RegisterSize() {
    Register<TavRing, Reading::Polling>("tav-read", Bytes);
    Register<TavRing, Reading::Blocking>("tav-read2", Bytes);
    Register<JackRing, Reading::Polling>("jack", Bytes);
    Register<BoostRing, Reading::Polling>("boost", Bytes);
    Register<MoodycamelRing<Bytes>, Reading::Blocking>("moodycamel-wait", Bytes);
    Register<NaiveBaseline, Reading::Blocking>("naive-wait", Bytes);
    for (const bool outToo : {true, false}) {
        Configure(benchmark::RegisterBenchmark(
            ((outToo ? "stream/memcpy/" : "stream/memcpy-in-only/") + std::to_string(Bytes))
                .c_str(),
            [outToo](benchmark::State& state) {
                for (auto _ : state) {
                    Report(state, CopyInAndOut(Bytes, outToo));
                }
            }));
    }
}

}  // namespace

void RegisterStreaming() {
    RegisterSize<kBlockSizes[1]>();
    RegisterSize<kBlockSizes[2]>();
}

}  // namespace bench
