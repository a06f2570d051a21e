// A device that stops delivering and never returns: the capture thread's
// loop stuck inside GetNextPacketSize, which no stop event reaches. The
// capture's stop must still return to the main thread within its deadline.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <audioclient.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "capture/BoundedStop.h"
#include "capture/WasapiPackets.h"

namespace Tavstream {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// GetNextPacketSize blocks until `release` is set (at most 20 s, so that
// the test's process ends whatever happens), then reports nothing.
class StuckClient : public IAudioCaptureClient {
public:
    explicit StuckClient(HANDLE release) : _release(release) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
        entered.store(true);
        WaitForSingleObject(_release, 20000);
        *frames = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE**, UINT32*, DWORD*, UINT64*, UINT64*) override {
        return E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32) override { return S_OK; }

    std::atomic<bool> entered{false};

private:
    HANDLE _release;
};

// What a capture device holds, shared with a stop that may outlive the test.
struct StuckDevice {
    StuckDevice()
        : stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          packetEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
          release(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          client(release) {
        loop.capture = &client;
        loop.packetEvent = packetEvent;
        loop.stopEvent = stop;
        loop.take = [](const char*, std::size_t, bool) { return true; };
        thread = std::thread([this] { RunPacketLoop(loop); });
    }
    ~StuckDevice() {
        CloseHandle(stop);
        CloseHandle(packetEvent);
        CloseHandle(release);
    }

    HANDLE stop;
    HANDLE packetEvent;
    HANDLE release;
    StuckClient client;
    PacketLoop loop;
    std::thread thread;
    std::atomic<bool> joined{false};
};

// The device's stop, as CaptureDevice::Stop does it: the stop event, then
// the join of the capture thread.
void Stop(StuckDevice& device) {
    SetEvent(device.stop);
    device.thread.join();
    device.joined.store(true);
}

TEST(BoundedStop, AStopStuckInTheDeviceReturnsAtTheDeadline) {
    auto device = std::make_shared<StuckDevice>();
    for (int i = 0; i < 400 && !device->client.entered.load(); ++i) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_TRUE(device->client.entered.load());

    const auto start = steady_clock::now();
    EXPECT_FALSE(StopWithin([device] { Stop(*device); }, milliseconds(300)));
    const auto took = steady_clock::now() - start;
    // Loose bounds: the machine is shared.
    EXPECT_GE(took, milliseconds(290));
    EXPECT_LT(took, milliseconds(5000));

    // The device comes back at last: the stop left running ends.
    SetEvent(device->release);
    for (int i = 0; i < 2000 && !device->joined.load(); ++i) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_TRUE(device->joined.load());
}

TEST(BoundedStop, AStopThatReturnsIsWaitedFor) {
    std::atomic<bool> ran{false};
    EXPECT_TRUE(StopWithin(
        [&ran] {
            std::this_thread::sleep_for(milliseconds(20));
            ran.store(true);
        },
        milliseconds(5000)));
    EXPECT_TRUE(ran.load());
}

}  // namespace
}  // namespace Tavstream
