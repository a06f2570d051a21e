/*
 * Picks one CPU for the main thread and one for the others, and pins the calling thread to its
 * own. PinMainThread must run first, before other threads start: it fills two plain shared
 * integers that PinOtherThread and PinnedCpus only read. While they are -1, pinning does nothing.
 */
#include "Cpus.h"

#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

namespace {

int mainCpu = -1;
int otherCpu = -1;

void Pin(int cpu) {
    if (cpu < 0) {
        return;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

}  // namespace

void PinMainThread() {
    if (const char* chosen = std::getenv("BEXO_BENCH_CPUS")) {
        // Given "3" alone, sscanf has already stored mainCpu when it returns 1, so both are reset.
        if (std::sscanf(chosen, "%d,%d", &mainCpu, &otherCpu) != 2) {
            mainCpu = otherCpu = -1;
        }
    } else {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        std::vector<int> allowed;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                allowed.push_back(cpu);
            }
        }
        if (allowed.size() >= 2) {
            mainCpu = allowed.front();
            // Eight allowed CPUs, 0 to 7, give 0 and 4.
            otherCpu = allowed[allowed.size() / 2];
        }
    }
    Pin(mainCpu);
}

void PinOtherThread() { Pin(otherCpu); }

std::string PinnedCpus() {
    if (mainCpu < 0) {
        return "not pinned";
    }
    return "CPUs " + std::to_string(mainCpu) + " and " + std::to_string(otherCpu);
}

}  // namespace bench
