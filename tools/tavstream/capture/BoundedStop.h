// A capture's stop, bounded in time: a device stuck in a call of its own
// (WASAPI's GetNextPacketSize under Wine, an ALSA read that never returns)
// never lets its stop return, and a Ctrl-C must still end the run.
#ifndef TAVSTREAM_BOUNDED_STOP_H
#define TAVSTREAM_BOUNDED_STOP_H

#include <chrono>
#include <functional>

namespace Tavstream {

// Runs `stop` on a thread of its own and waits for it at most `deadline`:
// true when it returned. Otherwise the thread is left to it (detached), so
// what `stop` uses must stay as it is until the process ends.
bool StopWithin(std::function<void()> stop, std::chrono::milliseconds deadline);

}  // namespace Tavstream

#endif  // TAVSTREAM_BOUNDED_STOP_H
