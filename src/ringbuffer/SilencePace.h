// The pace of Read2's silence while no Writer is started: 32 bytes per
// millisecond, the stream's own rate, held against the steady clock.
#ifndef BEXO_TAV_SILENCE_PACE_H
#define BEXO_TAV_SILENCE_PACE_H

#include <cstdint>

#include "RingState.h"

namespace Velmor::Capture::Internal {

// One byte of the stream lasts 1/32 ms: 31,250 ns, exactly.
inline constexpr std::int64_t NanosecondsPerByte = 31250;

// A call that comes later than this after the previous silence was due
// starts a new run, which sleeps its whole count. Up to it the call makes up
// for the lateness (the previous sleep's overshoot, up to a timer tick of
// about 16 ms on Windows, and the caller's own time between calls), so that
// a loop of calls of any count keeps the pace instead of falling behind by
// every overshoot.
inline constexpr std::int64_t SilenceRunGap = 50'000'000;

// When the silence of bytes asked at now is due: the previous silence's due
// time plus what bytes last, within a run; now plus what they last for the
// first call of a run. A run ends with a pause longer than SilenceRunGap,
// with any read that moved the read position (data or a skip) and with a
// Reader start. Does not change the pace; under the ring's lock.
inline std::int64_t SilenceDue(const TavRingBuffer& ring, std::int64_t now, int bytes) {
    const RingState& state = RingState::Of(ring);
    const bool inRun = state.silencePaced && now - state.silenceDue <= SilenceRunGap &&
                       state.silenceReadPosition == RingState::ReadPosition(ring);
    return (inRun ? state.silenceDue : now) + bytes * NanosecondsPerByte;
}

// The silence due then is delivered: the run goes on from it.
inline void PaceSilence(const TavRingBuffer& ring, std::int64_t due) {
    RingState& state = RingState::Of(ring);
    state.silenceDue = due;
    state.silenceReadPosition = RingState::ReadPosition(ring);
    state.silencePaced = true;
}

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_SILENCE_PACE_H
