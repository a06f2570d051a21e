// One binary runs every benchmark; scripts/bench turns its JSON into the table.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "Cpus.h"
#include "Registry.h"

int main(int argc, char** argv) {
    // A host has threads: its Writer and its Reader. glibc's mutexes and
    // other parts of the C library take cheaper paths while a process has
    // never had a second thread, and keep to the dearer ones once it has, so
    // a process that has not yet started one measures faster than any host
    // runs. One thread started and joined before anything is measured.
    std::thread([] {}).join();
    bench::RegisterSingleThread();
    bench::RegisterStreaming();
    bench::RegisterWakeUp();
    bench::RegisterAllocations();
    bench::RegisterStatus();
    bench::RegisterPace();
    bench::PinMainThread();
    benchmark::AddCustomContext("pinned", bench::PinnedCpus());
    // The runs of all benchmarks are shuffled together, so that a spell of
    // load on the shared machine spreads over every ring instead of falling
    // on whichever ran then. A flag given on the command line still wins.
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
