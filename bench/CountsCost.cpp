// What a change of the library costs the common 640 B pairs and the
// contended two-thread streams: two builds of the library, each loaded into a
// link namespace of its own (dlmopen: both have the same soname, which dlopen
// would take for one library), timed in one process with their runs shuffled
// together, so that the machine's load falls on both alike. Each figure is
// the fastest run: load only ever slows a run down. scripts/bench runs it
// with BEXO_BENCH_BASELINE set:
//
//   tav_bench_counts BASE_LIBRARY HEAD_LIBRARY [benchmark flags]
//
// Only the public header is used, for the class's interface: the calls are
// looked up by name in each library.
#include <dlfcn.h>

#include <TavRingBuffer.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Cpus.h"

namespace {

using Velmor::Capture::Internal::IRingBuffer;

struct Library {
    bool (*initialize)(bool, TavLogger*);
    void (*uninitialize)(bool);
    int (*write)(const char*, int);
    int (*read)(char*, int, TavLogger*);
    int (*read2)(char*, int, TavLogger*);
    void (*construct)(void*);  // TavRingBuffer's constructor, as the ABI calls it
};

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr) {
        std::fprintf(stderr, "tav_bench_counts: %s not found\n", name);
    }
    return function != nullptr;
}

bool Open(const char* path, Library& library) {
    void* handle = dlmopen(LM_ID_NEWLM, path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "tav_bench_counts: %s\n", dlerror());
        return false;
    }
    return Find(handle, "Initialize", library.initialize) &&
           Find(handle, "Uninitialize", library.uninitialize) &&
           Find(handle, "Write", library.write) && Find(handle, "Read", library.read) &&
           Find(handle, "Read2", library.read2) &&
           Find(handle, "_ZN6Velmor7Capture8Internal13TavRingBufferC1Ev", library.construct);
}

constexpr int kBlockBytes = 640;

enum class Pair { ObjectRead, ExportsRead, ExportsRead2 };

// Write then read one block per iteration, both roles started, no logger.
void Transfer(benchmark::State& state, const Library& library, Pair pair) {
    std::vector<char> in(kBlockBytes, 'a');
    std::vector<char> out(kBlockBytes);
    // The class's own object, built in storage of its size.
    alignas(alignof(Velmor::Capture::Internal::TavRingBuffer)) unsigned char
        place[sizeof(Velmor::Capture::Internal::TavRingBuffer)];
    IRingBuffer* object = nullptr;
    if (pair == Pair::ObjectRead) {
        library.construct(place);
        object = reinterpret_cast<Velmor::Capture::Internal::TavRingBuffer*>(place);
        object->Initialize(nullptr, true, nullptr);
        object->Initialize(nullptr, false, nullptr);
    } else {
        library.initialize(true, nullptr);
        library.initialize(false, nullptr);
    }
    const auto transfer = [&] {
        if (object != nullptr) {
            return object->Write(in.data(), kBlockBytes) +
                   object->Read(out.data(), kBlockBytes, nullptr);
        }
        return library.write(in.data(), kBlockBytes) +
               (pair == Pair::ExportsRead ? library.read(out.data(), kBlockBytes, nullptr)
                                          : library.read2(out.data(), kBlockBytes, nullptr));
    };
    // One lap first, so that every page of the storage is touched.
    for (int done = 0; done < BEXO_TAV_RING_BUFFER_CAPACITY; done += kBlockBytes) {
        transfer();
    }
    int moved = 0;
    for (auto _ : state) {
        moved = transfer();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (object != nullptr) {
        object->Uninitialize(false);
        object->Uninitialize(true);
        object->~IRingBuffer();
    } else {
        library.uninitialize(false);
        library.uninitialize(true);
    }
    if (moved != 2 * kBlockBytes) {
        state.SkipWithError("short transfer");
    }
}

constexpr std::int64_t kStreamBytes = std::int64_t{1} << 30;

// Two threads stream 1 GiB through the plain exports, as in Streaming.cpp:
// the Writer on a thread of its own holds back a capacity ahead of the
// Reader, which polls with Read or blocks in Read2. Each call contends for
// the lock with the other thread's.
void Stream(benchmark::State& state, const Library& library, int bytes, bool blocking) {
    for (auto _ : state) {
        library.initialize(true, nullptr);
        library.initialize(false, nullptr);
        std::atomic<std::int64_t> received{0};
        const auto start = std::chrono::steady_clock::now();
        std::thread writer([&] {
            bench::PinOtherThread();
            std::vector<char> block(bytes, 'w');
            std::int64_t sent = 0;
            while (sent < kStreamBytes) {
                if (sent - received.load(std::memory_order_acquire) >
                    BEXO_TAV_RING_BUFFER_CAPACITY - bytes) {
                    std::this_thread::yield();
                    continue;
                }
                sent += library.write(block.data(), bytes);
            }
        });
        std::vector<char> block(bytes);
        std::int64_t total = 0;
        while (total < kStreamBytes) {
            const int got = blocking ? library.read2(block.data(), bytes, nullptr)
                                     : library.read(block.data(), bytes, nullptr);
            if (got == 0) {
                std::this_thread::yield();
                continue;
            }
            total += got;
            received.store(total, std::memory_order_release);
        }
        writer.join();
        benchmark::DoNotOptimize(block.data());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        library.uninitialize(false);
        library.uninitialize(true);
    }
    state.SetBytesProcessed(kStreamBytes);
}

double Fastest(const std::vector<double>& runs) {
    return *std::min_element(runs.begin(), runs.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tav_bench_counts BASE_LIBRARY HEAD_LIBRARY [flags]\n");
        return 2;
    }
    static Library libraries[2];
    if (!Open(argv[1], libraries[0]) || !Open(argv[2], libraries[1])) {
        return 1;
    }
    const char* const names[2] = {"base", "head"};
    const std::pair<const char*, Pair> pairs[] = {{"object-read", Pair::ObjectRead},
                                                  {"exports-read", Pair::ExportsRead},
                                                  {"exports-read2", Pair::ExportsRead2}};
    for (int which = 0; which < 2; ++which) {
        for (const auto& [label, pair] : pairs) {
            const Library* library = &libraries[which];
            const Pair kind = pair;
            benchmark::RegisterBenchmark(
                ("counts/" + std::string(names[which]) + "-" + label + "/640").c_str(),
                [library, kind](benchmark::State& state) { Transfer(state, *library, kind); })
                ->Repetitions(21)
                ->MinTime(0.05)
                ->ComputeStatistics("min", Fastest)
                ->ReportAggregatesOnly(true);
        }
        // The streams of table 2 that contend for the lock the most: 640 B
        // polled, and 64 KiB with the blocking read.
        const std::tuple<const char*, int, bool> streams[] = {{"stream-read", 640, false},
                                                              {"stream-read2", 65536, true}};
        for (const auto& [label, bytes, blocking] : streams) {
            const Library* library = &libraries[which];
            const int size = bytes;
            const bool waits = blocking;
            benchmark::RegisterBenchmark(
                ("counts/" + std::string(names[which]) + "-" + label + "/" + std::to_string(size))
                    .c_str(),
                [library, size, waits](benchmark::State& state) {
                    Stream(state, *library, size, waits);
                })
                ->Iterations(1)
                ->Repetitions(7)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->ComputeStatistics("min", Fastest)
                ->ReportAggregatesOnly(true);
        }
    }
    bench::PinMainThread();
    std::vector<char*> arguments{argv[0]};
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.push_back(interleave);
    arguments.insert(arguments.end(), argv + 3, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
