// Heap allocations per transfer, counted by the replaced allocator. Without a
// logger a transfer must allocate nothing; with one, the trace lines do.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Registry.h"
#include "Rings.h"

namespace bench {

namespace {

constexpr int kBlockBytes = 640;

enum class Reading { Read, Read2 };

// Both buffers are allocated before the first count is taken, and the ring comes in already built,
// so neither the buffers nor the ring's construction is charged to the transfers.
template <class Ring, Reading reading>
void CountAllocations(benchmark::State& state, Ring& ring) {
    std::vector<char> in(kBlockBytes, 'a');
    std::vector<char> out(kBlockBytes);
    const std::int64_t before = AllocationCount();
    for (auto _ : state) {
        ring.Write(in.data(), kBlockBytes);
        // The same thread wrote this block just above, so the blocking read finds its bytes
        // waiting and needs no second thread.
        if constexpr (reading == Reading::Read2) {
            ring.ReadBlocking(out.data(), kBlockBytes);
        } else {
            ring.Read(out.data(), kBlockBytes);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Taken before state.counters is touched, as adding a key to that map allocates.
    const std::int64_t allocations = AllocationCount() - before;
    // 200000 allocations over 100000 iterations give 2; the casts keep a fraction, such as 0.5 for
    // 50000.
    state.counters["allocs_per_transfer"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

template <Reading reading>
void Register(const std::string& name, bool logged) {
    // The flag is captured by value because the lambda runs only after Register has returned.
    benchmark::RegisterBenchmark(("alloc/" + name).c_str(), [logged](benchmark::State& state) {
        // Declared before the ring and so destroyed after it: the ring keeps a pointer to the
        // logger.
        DiscardLogger logger;
        TavRing ring(logged ? &logger : nullptr);
        CountAllocations<TavRing, reading>(state, ring);
    })->Iterations(100000);
}

}  // namespace

void RegisterAllocations() {
    Register<Reading::Read>("tav-read", false);
    Register<Reading::Read2>("tav-read2", false);
    Register<Reading::Read>("tav-read-logged", true);
    Register<Reading::Read2>("tav-read2-logged", true);
    benchmark::RegisterBenchmark("alloc/tav-exports", [](benchmark::State& state) {
        TavExports ring;
        CountAllocations<TavExports, Reading::Read>(state, ring);
    })->Iterations(100000);
    // TavRead2Ex with its report, and TavGetStatus alone (per call): neither
    // may allocate.
    benchmark::RegisterBenchmark("alloc/tav-read2ex", [](benchmark::State& state) {
        TavExports ring;
        std::vector<char> in(kBlockBytes, 'a');
        std::vector<char> out(kBlockBytes);
        TavReadInfo info{};
        const std::int64_t before = AllocationCount();
        for (auto _ : state) {
            ::Write(in.data(), kBlockBytes);
            // Set again before each call, since info is reused and the call gets a pointer through
            // which it can change it.
            info.structSize = sizeof info;
            TavRead2Ex(out.data(), kBlockBytes, 1000, &info, nullptr);
            benchmark::DoNotOptimize(out.data());
        }
        // Since C++17 the right side of an assignment is evaluated first, so the count is read
        // before the new map entry allocates.
        state.counters["allocs_per_transfer"] = static_cast<double>(AllocationCount() - before) /
                                                static_cast<double>(state.iterations());
    })->Iterations(100000);
    benchmark::RegisterBenchmark("alloc/tav-status", [](benchmark::State& state) {
        // Built before the first count, so that starting both roles stays out of the figure.
        TavExports ring;
        TavStatus status{};
        const std::int64_t before = AllocationCount();
        for (auto _ : state) {
            status.structSize = sizeof status;
            benchmark::DoNotOptimize(TavGetStatus(&status));
        }
        state.counters["allocs_per_transfer"] = static_cast<double>(AllocationCount() - before) /
                                                static_cast<double>(state.iterations());
    })->Iterations(100000);
}

}  // namespace bench
