/*
 * Runs a callback on its own thread and polls a shared flag until it is set or the deadline
 * passes.
 */
#include "capture/BoundedStop.h"

#include <atomic>
#include <memory>
#include <thread>

namespace Tavstream {

bool StopWithin(std::function<void()> stop, std::chrono::milliseconds deadline) {
    // Shared with the thread, which may outlive this call.
    auto returned = std::make_shared<std::atomic<bool>>(false);
    std::thread stopper([stop = std::move(stop), returned] {
        stop();
        returned->store(true);
    });
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!returned->load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (returned->load()) {
        stopper.join();
        return true;
    }
    // Destroying a std::thread that is still joinable would terminate the process, and joining
    // could wait forever.
    stopper.detach();
    return false;
}

}  // namespace Tavstream
