// Counts every heap allocation of the process: the bench binary replaces the
// global allocator (malloc and its family, operator new) with counting
// forwarders to the C library's own.
#ifndef BEXO_BENCH_ALLOCATION_COUNTER_H
#define BEXO_BENCH_ALLOCATION_COUNTER_H

#include <cstdint>

namespace bench {

// Allocations made so far by any thread.
std::int64_t AllocationCount();

}  // namespace bench

#endif  // BEXO_BENCH_ALLOCATION_COUNTER_H
