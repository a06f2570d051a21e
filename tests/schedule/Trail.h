// The last events of an episode, for the report of a failure: calls, their
// results, the messages and what the loggers did from inside them. Kept per
// thread, so that a Writer streaming fast cannot push the Reader's last
// steps out of the report, and printed merged in time order. Written under
// the fuzzer's mutex and frozen at the first failure; Print may also run
// from a crash handler, where it reads without the mutex (best effort).
#ifndef BEXO_TAV_SCHEDULE_TRAIL_H
#define BEXO_TAV_SCHEDULE_TRAIL_H

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace BexoSchedule {

class Trail {
public:
    static constexpr int PerThread = 60;

    void Restart(std::chrono::steady_clock::time_point origin) {
        _origin = origin;
        for (Lane& lane : _lanes) {
            lane.count = 0;
        }
        _frozen = false;
    }

    // No event is added any more.
    void Freeze() { _frozen = true; }

    void Add(char thread, const std::string& what) {
        if (_frozen) {
            return;
        }
        Lane& lane = _lanes[LaneOf(thread)];
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _origin)
                .count();
        lane.events[lane.count % PerThread] = {ms, what};
        ++lane.count;
    }

    void Print(std::FILE* out) const {
        std::vector<std::pair<double, std::string>> merged;
        for (int i = 0; i < static_cast<int>(_lanes.size()); ++i) {
            const Lane& lane = _lanes[i];
            const unsigned long long first = lane.count > PerThread ? lane.count - PerThread : 0;
            for (unsigned long long n = first; n < lane.count; ++n) {
                const Event& e = lane.events[n % PerThread];
                merged.emplace_back(e.ms, std::string(1, Names[i]) + "  " + e.what);
            }
        }
        std::stable_sort(merged.begin(), merged.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::fprintf(out,
                     "last events (up to %d a thread; W Writer, R Reader, C control thread, "
                     "M monitor):\n",
                     PerThread);
        for (const auto& [ms, what] : merged) {
            std::fprintf(out, "  %10.3f ms  %s\n", ms, what.c_str());
        }
    }

private:
    static constexpr const char* Names = "WRCM";

    struct Event {
        double ms = 0;
        std::string what;
    };
    struct Lane {
        std::array<Event, PerThread> events;
        unsigned long long count = 0;
    };

    static int LaneOf(char thread) {
        for (int i = 0; i < 3; ++i) {
            if (Names[i] == thread) {
                return i;
            }
        }
        return 3;
    }

    std::chrono::steady_clock::time_point _origin = std::chrono::steady_clock::now();
    std::array<Lane, 4> _lanes;
    bool _frozen = false;
};

}  // namespace BexoSchedule

#endif  // BEXO_TAV_SCHEDULE_TRAIL_H
