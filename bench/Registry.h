// Each group of benchmarks registers itself from main, in the order the
// report lists them.
#ifndef BEXO_BENCH_REGISTRY_H
#define BEXO_BENCH_REGISTRY_H

namespace bench {

// Block sizes: a 1 ms stereo 16-bit frame at 8 kHz, the 20 ms audio block
// the library is built around, and a large block.
constexpr int kBlockSizes[] = {32, 640, 65536};

void RegisterSingleThread();
void RegisterStreaming();
void RegisterWakeUp();
void RegisterAllocations();
void RegisterStatus();
void RegisterPace();

}  // namespace bench

#endif  // BEXO_BENCH_REGISTRY_H
