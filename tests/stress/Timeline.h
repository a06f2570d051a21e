// What the role-changing thread did, in order: the state of the roles after
// each change and, for each Reader start, the Writer's stream position at
// that moment (the first byte of the new buffer contents).
//
// A change is recorded just before the library is called for it, with the
// Writer excluded. So while the Reader makes a call that begins when c
// states are recorded and ends when d are, the ring is in one of the states
// c-2 .. d-1: state c-1 may not have reached the library yet.
#ifndef BEXO_TAV_TESTS_TIMELINE_H
#define BEXO_TAV_TESTS_TIMELINE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace BexoStress {

struct RoleState {
    bool reader = false;
    bool writer = false;
    bool notify = false;     // the Reader's notify event is stored
    bool terminate = false;  // the terminate event: set by a stop, cleared by a start
                             // that leaves both roles started
    std::size_t epoch = 0;   // Reader starts so far, minus one
    std::int64_t base = 0;   // stream position of this epoch's first byte
};

class Timeline {
public:
    explicit Timeline(const RoleState& initial) {
        _states.push_back(initial);
        _bases.push_back(initial.base);
    }

    void Record(const std::function<void(RoleState&)>& change) {
        std::lock_guard<std::mutex> guard(_mutex);
        RoleState next = _states.back();
        change(next);
        if (next.epoch != _states.back().epoch) {
            _bases.push_back(next.base);
        }
        _states.push_back(next);
    }

    std::size_t Count() const {
        std::lock_guard<std::mutex> guard(_mutex);
        return _states.size();
    }

    RoleState Last() const {
        std::lock_guard<std::mutex> guard(_mutex);
        return _states.back();
    }

    // The states the ring may have been in during a call that began with
    // `before` states recorded and ended with `after`.
    std::vector<RoleState> During(std::size_t before, std::size_t after) const {
        std::lock_guard<std::mutex> guard(_mutex);
        const std::size_t first = before >= 2 ? before - 2 : 0;
        return std::vector<RoleState>(_states.begin() + first, _states.begin() + after);
    }

    std::int64_t BaseOf(std::size_t epoch) const {
        std::lock_guard<std::mutex> guard(_mutex);
        return _bases.at(epoch);
    }

private:
    mutable std::mutex _mutex;
    std::vector<RoleState> _states;
    std::vector<std::int64_t> _bases;  // by epoch
};

}  // namespace BexoStress

#endif  // BEXO_TAV_TESTS_TIMELINE_H
