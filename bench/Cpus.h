// Where the benchmark threads run. The Reader and the Writer each get a CPU of
// their own, the same two for every ring: a wake-up across two CPUs costs
// several times one on the same CPU, and unpinned threads land either way,
// which would make two rings measured one after the other incomparable.
#ifndef BEXO_BENCH_CPUS_H
#define BEXO_BENCH_CPUS_H

#include <string>

namespace bench {

// Picks the two CPUs: BEXO_BENCH_CPUS="reader,writer" when set, otherwise the
// first CPU the process may use and the one halfway along that list.
// Pins the calling thread (the benchmark's main thread) to the first.
void PinMainThread();

// Pins the calling thread to the second CPU: every thread a benchmark starts.
void PinOtherThread();

// "CPUs 0 and 7", for the report.
std::string PinnedCpus();

}  // namespace bench

#endif  // BEXO_BENCH_CPUS_H
