// One thread, Write then Read of one block per iteration: the cost of a
// transfer with nobody else around, ours against each peer and memcpy.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Registry.h"
#include "Rings.h"

namespace bench {

namespace {

// Many short runs, shuffled with every other benchmark's, give a median that
// a spell of load on the machine moves little.
constexpr int kRepetitions = 9;
constexpr double kMinTime = 0.05;

template <class Ring>
void WriteThenRead(benchmark::State& state, Ring& ring, int bytes) {
    std::vector<char> in(bytes, 'a');
    std::vector<char> out(bytes);
    // Touch every page of the storage first, so that no peer pays for its
    // first use inside the timed loop.
    for (int done = 0; done < RingBufferCapacity; done += bytes) {
        ring.Write(in.data(), bytes);
        ring.Read(out.data(), bytes);
    }
    int moved = 0;
    for (auto _ : state) {
        moved = ring.Write(in.data(), bytes);
        moved += ring.Read(out.data(), bytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (moved != 2 * bytes) {
        state.SkipWithError("short transfer");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

template <class Ring>
void Register(const std::string& name, int bytes) {
    benchmark::RegisterBenchmark(("single/" + name + "/" + std::to_string(bytes)).c_str(),
                                 [bytes](benchmark::State& state) {
                                     Ring ring;
                                     WriteThenRead(state, ring, bytes);
                                 })
        ->Repetitions(kRepetitions)
        ->MinTime(kMinTime)
        ->ReportAggregatesOnly(true);
}

template <int Bytes>
void RegisterSize() {
    Register<TavRing>("tav", Bytes);
    Register<TavExports>("tav-exports", Bytes);
    Register<JackRing>("jack", Bytes);
    Register<BoostRing>("boost", Bytes);
    Register<MoodycamelRing<Bytes>>("moodycamel", Bytes);
    Register<NaiveBaseline>("naive", Bytes);
    Register<MemcpyLimit>("memcpy", Bytes);
    // The same transfer with a logger that discards: every Write and Read
    // now builds its trace line.
    benchmark::RegisterBenchmark(("logged/tav/" + std::to_string(Bytes)).c_str(),
                                 [](benchmark::State& state) {
                                     DiscardLogger logger;
                                     TavRing ring(&logger);
                                     WriteThenRead(state, ring, Bytes);
                                 })
        ->Repetitions(kRepetitions)
        ->MinTime(kMinTime)
        ->ReportAggregatesOnly(true);
}

}  // namespace

void RegisterSingleThread() {
    static_assert(sizeof(kBlockSizes) / sizeof(kBlockSizes[0]) == 3);
    RegisterSize<kBlockSizes[0]>();
    RegisterSize<kBlockSizes[1]>();
    RegisterSize<kBlockSizes[2]>();
}

}  // namespace bench
