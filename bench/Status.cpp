// The status snapshot and the reporting read, through the plain exports:
// what TavGetStatus costs beside one round trip of a lock, and what
// TavRead2Ex's report costs beside Read2 on a 640 B pair whose data is there.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <vector>

#include "Registry.h"
#include "Rings.h"

namespace bench {

namespace {

constexpr int kRepetitions = 9;
constexpr double kMinTime = 0.05;
constexpr int kBlockBytes = 640;

void Configure(benchmark::internal::Benchmark* benchmark) {
    benchmark->Repetitions(kRepetitions)->MinTime(kMinTime)->ReportAggregatesOnly(true);
}

void GetStatus(benchmark::State& state) {
    TavExports ring;
    std::vector<char> block(kBlockBytes, 'a');
    ring.Write(block.data(), kBlockBytes);
    TavStatus status{};
    for (auto _ : state) {
        status.structSize = sizeof status;
        benchmark::DoNotOptimize(TavGetStatus(&status));
        benchmark::ClobberMemory();
    }
    if (status.buffered != kBlockBytes) {
        state.SkipWithError("wrong snapshot");
    }
}

// For scale: the uncontended round trip of the recursive lock a C++ host
// would reach for (a recursive pthread mutex on Linux).
void LockRoundTrip(benchmark::State& state) {
    std::recursive_mutex lock;
    for (auto _ : state) {
        lock.lock();
        benchmark::ClobberMemory();
        lock.unlock();
    }
}

// The library's cheapest locked call: a Read that finds nothing buffered.
void EmptyRead(benchmark::State& state) {
    TavExports ring;
    char byte = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::Read(&byte, 1, nullptr));
    }
}

enum class Reader { Read2, Read2Ex, Read2ExTimed };

template <Reader reader>
void Pair(benchmark::State& state) {
    TavExports ring;
    std::vector<char> in(kBlockBytes, 'a');
    std::vector<char> out(kBlockBytes);
    TavReadInfo info{};
    int moved = 0;
    for (auto _ : state) {
        moved = ::Write(in.data(), kBlockBytes);
        if constexpr (reader == Reader::Read2) {
            moved += ::Read2(out.data(), kBlockBytes, nullptr);
        } else {
            info.structSize = sizeof info;
            moved += TavRead2Ex(out.data(), kBlockBytes, reader == Reader::Read2Ex ? -1 : 1000,
                                &info, nullptr);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (moved != 2 * kBlockBytes) {
        state.SkipWithError("short transfer");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlockBytes);
}

}  // namespace

void RegisterStatus() {
    Configure(benchmark::RegisterBenchmark("status/get", GetStatus));
    Configure(benchmark::RegisterBenchmark("status/lock", LockRoundTrip));
    Configure(benchmark::RegisterBenchmark("status/empty-read", EmptyRead));
    Configure(benchmark::RegisterBenchmark("pair/read2/640", Pair<Reader::Read2>));
    Configure(benchmark::RegisterBenchmark("pair/read2ex/640", Pair<Reader::Read2Ex>));
    Configure(benchmark::RegisterBenchmark("pair/read2ex-timed/640", Pair<Reader::Read2ExTimed>));
}

}  // namespace bench
