// The exit episode: a host that returns from main right after the call that
// wakes its waiting Read2 (a Write, a Writer stop or a Reader stop), while
// the woken call still runs. It runs in a child process (this program with
// --exit-child), which must exit normally and soon; a sanitizer build fails
// it on any use of memory the library freed at exit.
#ifndef BEXO_TAV_SCHEDULE_EXIT_EPISODE_H
#define BEXO_TAV_SCHEDULE_EXIT_EPISODE_H

#include <cstdint>
#include <string>

namespace BexoSchedule {

// Runs the child for seed and waits for it; returns what went wrong, or empty.
std::string RunExitEpisode(std::uint64_t seed, const std::string& program);

// The child's side, for --exit-child: its exit code.
int ExitChild(std::uint64_t seed);

}  // namespace BexoSchedule

#endif  // BEXO_TAV_SCHEDULE_EXIT_EPISODE_H
