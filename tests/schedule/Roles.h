// What the schedule fuzzer can know of each role's state. Starts and stops
// come from several threads, from inside log messages too, and a call takes
// effect at some moment while it runs. So each role's calls are grouped in
// windows: a window opens when a call of that role begins with none running,
// and closes when the last running one returns. A window of one call leaves
// the role in that call's state, known from the moment the window closed;
// a window of several leaves it unknown until the next window of one call.
// Only known states feed the oracles.
#ifndef BEXO_TAV_SCHEDULE_ROLES_H
#define BEXO_TAV_SCHEDULE_ROLES_H

#include <chrono>
#include <cstdint>

namespace BexoSchedule {

enum class Role { Reader, Writer };

struct RoleView {
    bool known;
    bool started;
    std::chrono::steady_clock::time_point since;  // when the last window closed
    std::uint64_t windows;                        // windows opened so far
    bool open;                                    // a call of the role is running
};

class RoleTrack {
public:
    using Clock = std::chrono::steady_clock;

    explicit RoleTrack(Clock::time_point now) : _since(now) {}

    void Begin() {
        if (_running++ == 0) {
            ++_windows;
            _calls = 0;
            _happened = 0;
            _knownBefore = _known;
            _startedBefore = _started;
            _known = false;
        }
        ++_calls;
    }

    // happened: the call took effect (a start started the role, a stop
    // stopped it); a call whose first message threw did not.
    void End(bool start, bool happened, Clock::time_point now) {
        if (happened) {
            ++_happened;
            _effect = start;
        }
        if (--_running > 0) {
            return;
        }
        _since = now;
        if (_happened == 0) {
            _known = _knownBefore;
            _started = _startedBefore;
        } else if (_calls == 1) {
            _known = true;
            _started = _effect;
        } else {
            _known = false;
        }
    }

    RoleView View() const { return {_known, _started, _since, _windows, _running > 0}; }

    // Started (stopped) for the whole time since the view was taken.
    bool StayedSince(const RoleView& before, bool started) const {
        return before.known && !before.open && before.started == started &&
               _windows == before.windows;
    }

private:
    int _running = 0;
    int _calls = 0;
    int _happened = 0;
    bool _effect = false;
    bool _knownBefore = true;
    bool _startedBefore = false;
    bool _known = true;  // both roles are stopped when the process starts
    bool _started = false;
    Clock::time_point _since;
    std::uint64_t _windows = 0;
};

}  // namespace BexoSchedule

#endif  // BEXO_TAV_SCHEDULE_ROLES_H
