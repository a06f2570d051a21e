// One binary runs every benchmark; scripts/bench turns its JSON into the table.
#include <benchmark/benchmark.h>

#include "Cpus.h"
#include "Registry.h"

int main(int argc, char** argv) {
    bench::RegisterSingleThread();
    bench::RegisterStreaming();
    bench::RegisterWakeUp();
    bench::RegisterAllocations();
    bench::PinMainThread();
    benchmark::AddCustomContext("pinned", bench::PinnedCpus());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
