// Windows: the capture device through WASAPI shared mode, event-driven, as a
// Windows capture host records: tavstream's capture thread waits on the
// client's event and is the Writer.
#include <windows.h>
// After windows.h.
#include <audioclient.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "BadInput.h"
#include "capture/CaptureDevice.h"
#include "capture/PacketBlocks.h"
#include "capture/WasapiEndpoints.h"
#include "capture/WasapiError.h"
#include "capture/WasapiFormat.h"
#include "capture/WasapiPackets.h"

namespace Tavstream {

namespace {

// The client's buffer, in 100 ns units. Wine's ALSA driver delivers only
// silence with one above 40 ms, and a small one keeps the latency low;
// Windows may round it up to whole periods.
constexpr REFERENCE_TIME BufferDuration = 30 * 10000;
// Any other format than the mix format needs the engine's conversion, on
// Windows; Wine records it directly.
constexpr DWORD StreamFlags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK |
                              AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                              AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;

std::string MixFormatOf(IAudioClient& client) {
    WAVEFORMATEX* mix = nullptr;
    const HRESULT result = client.GetMixFormat(&mix);
    if (FAILED(result)) {
        return "unknown: " + CallFailed("IAudioClient::GetMixFormat", result);
    }
    const std::string text = DescribeWaveFormat(*mix);
    CoTaskMemFree(mix);
    return text;
}

std::string MixFormatOf(IMMDevice& device) {
    ComPtr<IAudioClient> client;
    const HRESULT result = device.Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, &client);
    if (FAILED(result)) {
        return "unknown: " + CallFailed("IMMDevice::Activate", result);
    }
    return MixFormatOf(*client.Get());
}

}  // namespace

const char* const CaptureUsage = R"(
capture (WASAPI shared mode):
  --capture [DEVICE]   record from DEVICE (its number or name in
                       --list-devices, or a part of the name; without one, the
                       default capture device) until --duration or Ctrl-C,
                       which both finish the file
  --list-devices       the input devices, then exit
  --rate HZ            the sample rate to ask of the device (default 16000)
  --channels N         the channels to ask of the device (default 1)
  --sample-format F    int16 (the default), int24, int32 or float32
)";

struct CaptureDevice::Impl {
    // First in, last out: every COM object below is released inside it.
    ComApartment apartment;
    StreamFormat format;
    std::string name;
    ComPtr<IAudioClient> client;
    ComPtr<IAudioCaptureClient> capture;
    HANDLE packetEvent = nullptr;
    HANDLE stopEvent = nullptr;
    UINT32 bufferFrames = 0;
    // The device hands 24-bit samples over in three bytes; the stream
    // carries them in four, left-justified, as it carries a 24-bit file.
    bool packed24 = false;
    bool started = false;
    DeviceWriter* writer = nullptr;
    std::thread thread;
    std::atomic<bool> active{false};
    // Written by the capture thread before it clears `active`.
    std::string stopReason;

    ~Impl() {
        if (packetEvent != nullptr) {
            CloseHandle(packetEvent);
        }
        if (stopEvent != nullptr) {
            CloseHandle(stopEvent);
        }
    }

    // The capture thread: until the stop event, the writer's end, or a
    // fault of the device, which it returns ("" for the first two).
    std::string Capture(std::size_t blockBytes);
};

std::string CaptureDevice::Impl::Capture(std::size_t blockBytes) {
    std::unique_ptr<ComApartment> threadApartment;
    try {
        threadApartment = std::make_unique<ComApartment>();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    PacketBlocks blocks([this](const char* block, std::size_t bytes,
                               bool gap) { return writer->Deliver(block, bytes, gap); },
                        blockBytes);
    PacketLoop loop;
    loop.capture = capture.Get();
    loop.packetEvent = packetEvent;
    loop.stopEvent = stopEvent;
    loop.format.channels = format.channels;
    loop.format.frameBytes = static_cast<std::size_t>(format.FrameBytes());
    loop.format.packed24 = packed24;
    loop.take = [&blocks](const char* data, std::size_t bytes, bool gap) {
        return blocks.Add(data, bytes, gap);
    };
    return RunPacketLoop(loop);
}

CaptureDevice::CaptureDevice(const Options& options) : _impl(std::make_unique<Impl>()) {
    Impl& impl = *_impl;
    const CaptureEndpoints endpoints;
    const Endpoint& endpoint = endpoints.Find(options.captureDevice);
    impl.name = Quoted(endpoint);
    impl.format = CaptureStreamFormat(options);
    impl.packed24 = options.sample == CaptureSample::Int24;
    const auto cannotOpen = [&](const char* call, HRESULT result) {
        return std::runtime_error("cannot open the device " + impl.name + ": " +
                                  CallFailed(call, result));
    };

    HRESULT result =
        endpoint.device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, &impl.client);
    if (FAILED(result)) {
        throw cannotOpen("IMMDevice::Activate", result);
    }
    // The check is the opening itself: in shared mode only Initialize knows
    // what the engine converts.
    WAVEFORMATEXTENSIBLE wanted = CaptureWaveFormat(options);
    result = impl.client->Initialize(AUDCLNT_SHAREMODE_SHARED, StreamFlags, BufferDuration, 0,
                                     &wanted.Format, nullptr);
    if (result == AUDCLNT_E_UNSUPPORTED_FORMAT || result == E_INVALIDARG) {
        throw BadInput("the device " + impl.name + " cannot record " +
                       std::to_string(options.rate) + " Hz, " + std::to_string(options.channels) +
                       " ch, " + CaptureSampleName(options.sample) + ": " + HresultText(result) +
                       " (its shared-mode format is " + MixFormatOf(*impl.client.Get()) + ")");
    }
    if (FAILED(result)) {
        throw cannotOpen("IAudioClient::Initialize", result);
    }
    result = impl.client->GetBufferSize(&impl.bufferFrames);
    if (FAILED(result)) {
        throw cannotOpen("IAudioClient::GetBufferSize", result);
    }
    impl.packetEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    impl.stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (impl.packetEvent == nullptr || impl.stopEvent == nullptr) {
        throw cannotOpen("CreateEventW", HRESULT_FROM_WIN32(GetLastError()));
    }
    result = impl.client->SetEventHandle(impl.packetEvent);
    if (FAILED(result)) {
        throw cannotOpen("IAudioClient::SetEventHandle", result);
    }
    result = impl.client->GetService(IID_PPV_ARGS(&impl.capture));
    if (FAILED(result)) {
        throw cannotOpen("IAudioClient::GetService(IAudioCaptureClient)", result);
    }
}

CaptureDevice::~CaptureDevice() { Stop(); }

const StreamFormat& CaptureDevice::Format() const { return _impl->format; }

const std::string& CaptureDevice::Name() const { return _impl->name; }

std::string CaptureDevice::Delivery() const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "written by the capture thread as the device's event wakes it, its packets "
                  "regrouped (WASAPI shared mode, %u-frame buffer, %.1f ms)",
                  static_cast<unsigned>(_impl->bufferFrames),
                  1000.0 * _impl->bufferFrames / _impl->format.sampleRate);
    return text;
}

void CaptureDevice::Start(DeviceWriter& writer, int blockFrames) {
    Impl& impl = *_impl;
    impl.writer = &writer;
    const HRESULT result = impl.client->Start();
    if (FAILED(result)) {
        throw BadInput("cannot start the device " + impl.name + ": " +
                       CallFailed("IAudioClient::Start", result));
    }
    impl.started = true;
    impl.active.store(true);
    const std::size_t blockBytes = static_cast<std::size_t>(blockFrames) * impl.format.FrameBytes();
    impl.thread = std::thread([&impl, blockBytes] {
        impl.stopReason = impl.Capture(blockBytes);
        impl.active.store(false);
    });
}

bool CaptureDevice::Active() const { return _impl->active.load(); }

std::string CaptureDevice::StopReason() const { return _impl->stopReason; }

void CaptureDevice::Stop() {
    Impl& impl = *_impl;
    if (!impl.started) {
        return;
    }
    impl.started = false;
    impl.writer->RequestEnd();
    SetEvent(impl.stopEvent);
    if (impl.thread.joinable()) {
        impl.thread.join();
    }
    impl.client->Stop();
}

void PrintCaptureDevices() {
    ComApartment apartment;
    const CaptureEndpoints endpoints;
    std::printf("input devices (--capture NUMBER or NAME):\n");
    const auto& all = endpoints.All();
    for (std::size_t index = 0; index < all.size(); ++index) {
        std::printf("  %3u  %s  (WASAPI, shared mode %s)%s\n", static_cast<unsigned>(index),
                    all[index].name.c_str(), MixFormatOf(*all[index].device.Get()).c_str(),
                    static_cast<int>(index) == endpoints.DefaultIndex() ? "  [default]" : "");
    }
    if (all.empty()) {
        std::printf("  none\n");
    }
}

}  // namespace Tavstream
