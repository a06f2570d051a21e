// One episode on the process's ring, through the plain exports: a control
// thread starts both roles, the Writer streams numbered blocks, the Reader
// reads them, and for activeMs the control thread starts and stops roles
// while the loggers act and throw from inside messages. Then the Writer and
// the control thread go quiet, the state they leave is held until the
// Reader's call has done what the oracles demand, and both roles stop.
// The calling thread watches the oracles throughout.
#ifndef BEXO_TAV_SCHEDULE_EPISODE_H
#define BEXO_TAV_SCHEDULE_EPISODE_H

#include <chrono>
#include <cstdint>

#include "Config.h"

namespace BexoSchedule {

// Returns when the episode ran clean; on a failure it reports it (seed and
// last events) and ends the process with exit code 1.
void RunEpisode(const EpisodeConfig& config, std::uint64_t index,
                std::chrono::milliseconds deadline);

}  // namespace BexoSchedule

#endif  // BEXO_TAV_SCHEDULE_EPISODE_H
