// Linux: the capture device through PortAudio, as its ALSA backend sees it.
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "BadInput.h"
#include "capture/CaptureDevice.h"
#include "capture/DeviceChoice.h"

namespace Tavstream {

namespace {

// PortAudio probes every device of every host API when it starts, and ALSA
// and JACK print a line on stderr for each one they cannot open: dozens on a
// machine without a sound card. While PortAudio starts, checks or opens a
// device, and ends, stderr is set aside; what fails still comes back as
// PortAudio's error, which tavstream reports. Only while no other thread of
// tavstream runs: the Reader's and the device's threads may log to stderr.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        _saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (_saved >= 0 && null >= 0) {
            dup2(null, STDERR_FILENO);
        }
        if (null >= 0) {
            close(null);
        }
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (_saved >= 0) {
            dup2(_saved, STDERR_FILENO);
            close(_saved);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int _saved = -1;
};

std::string ErrorText(PaError error) {
    std::string text = Pa_GetErrorText(error);
    if (error == paUnanticipatedHostError) {
        const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
        if (host != nullptr && host->errorText != nullptr && host->errorText[0] != '\0') {
            text += std::string(": ") + host->errorText;
        }
    }
    return text;
}

// PortAudio for its whole use: started once, ended once.
class Session {
public:
    Session() {
        QuietStderr quiet;
        const PaError error = Pa_Initialize();
        if (error != paNoError) {
            throw std::runtime_error("cannot start PortAudio: " + ErrorText(error));
        }
    }
    ~Session() {
        QuietStderr quiet;
        Pa_Terminate();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

bool IsInput(PaDeviceIndex index) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    return info != nullptr && info->maxInputChannels > 0;
}

std::string DeviceName(PaDeviceIndex index) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    return std::string("'") + info->name + "' (" + (api != nullptr ? api->name : "?") + ")";
}

// By its number in --list-devices, its whole name, or a part of it that no
// other input device's name has.
PaDeviceIndex FindDevice(const std::string& wanted) {
    const PaDeviceIndex count = Pa_GetDeviceCount();
    if (wanted.empty()) {
        const PaDeviceIndex index = Pa_GetDefaultInputDevice();
        if (index == paNoDevice) {
            throw BadInput("no audio input device (--list-devices lists what there is)");
        }
        return index;
    }
    std::vector<DeviceEntry> inputs;
    for (PaDeviceIndex index = 0; index < count; ++index) {
        if (IsInput(index)) {
            inputs.push_back({index, Pa_GetDeviceInfo(index)->name, DeviceName(index)});
        }
    }
    return inputs[ChooseDevice(wanted, inputs)].number;
}

PaSampleFormat PortAudioSample(CaptureSample sample) {
    switch (sample) {
        case CaptureSample::Int24:
            return paInt24;
        case CaptureSample::Int32:
            return paInt32;
        case CaptureSample::Float32:
            return paFloat32;
        case CaptureSample::Int16:
        default:
            return paInt16;
    }
}

Encoding EncodingOf(CaptureSample sample) {
    switch (sample) {
        case CaptureSample::Int24:
            return Encoding::Pcm24;
        case CaptureSample::Int32:
            return Encoding::Pcm32;
        case CaptureSample::Float32:
            return Encoding::Float;
        case CaptureSample::Int16:
        default:
            return Encoding::Pcm16;
    }
}

}  // namespace

const char* const CaptureUsage = R"(
capture (PortAudio, ALSA):
  --capture [DEVICE]   record from DEVICE (its number or name in
                       --list-devices, or a part of the name; without one, the
                       default input device) until --duration or Ctrl-C,
                       which both finish the file
  --list-devices       the input devices, then exit
  --rate HZ            the sample rate to ask of the device (default 16000)
  --channels N         the channels to ask of the device (default 1)
  --sample-format F    int16 (the default), int24, int32 or float32
)";

struct CaptureDevice::Impl {
    Session session;
    PaStreamParameters parameters{};
    StreamFormat format;
    std::string name;
    PaStream* stream = nullptr;
    DeviceWriter* writer = nullptr;
    // PortAudio hands 24-bit samples over in three bytes; the stream carries
    // them in four, left-justified, as it carries a 24-bit file.
    bool packed24 = false;
    std::vector<char> unpacked;

    // The device's callback thread.
    static int Callback(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags,
                        void* user);
};

int CaptureDevice::Impl::Callback(const void* input, void*, unsigned long frames,
                                  const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags,
                                  void* user) {
    auto* self = static_cast<Impl*>(user);
    if (input == nullptr) {
        return paContinue;
    }
    const auto bytes = static_cast<std::size_t>(frames) * self->format.FrameBytes();
    const char* data = static_cast<const char*>(input);
    if (self->packed24) {
        if (self->unpacked.size() < bytes) {
            self->unpacked.resize(bytes);  // only if a buffer is larger than asked
        }
        UnpackPcm24(static_cast<const unsigned char*>(input), bytes / 4, self->unpacked.data());
        data = self->unpacked.data();
    }
    const bool more = self->writer->Deliver(data, bytes, (flags & paInputOverflow) != 0);
    return more ? paContinue : paComplete;
}

CaptureDevice::CaptureDevice(const Options& options) : _impl(std::make_unique<Impl>()) {
    Impl& impl = *_impl;
    const PaDeviceIndex index = FindDevice(options.captureDevice);
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    impl.name = DeviceName(index);
    impl.parameters.device = index;
    impl.parameters.channelCount = options.channels;
    impl.parameters.sampleFormat = PortAudioSample(options.sample);
    impl.parameters.suggestedLatency = info->defaultLowInputLatency;
    impl.format.sampleRate = options.rate;
    impl.format.channels = options.channels;
    impl.format.encoding = EncodingOf(options.sample);
    impl.packed24 = options.sample == CaptureSample::Int24;

    PaError error;
    {
        QuietStderr quiet;
        error = Pa_IsFormatSupported(&impl.parameters, nullptr, options.rate);
    }
    if (error != paFormatIsSupported) {
        char offers[96];
        std::snprintf(offers, sizeof offers, "it records up to %d channels, %.0f Hz by default",
                      info->maxInputChannels, info->defaultSampleRate);
        throw BadInput("the device " + impl.name + " cannot record " +
                       std::to_string(options.rate) + " Hz, " + std::to_string(options.channels) +
                       " ch, " + CaptureSampleName(options.sample) + ": " + ErrorText(error) +
                       " (" + offers + ")");
    }
}

CaptureDevice::~CaptureDevice() {
    if (_impl->stream != nullptr) {
        QuietStderr quiet;
        Pa_AbortStream(_impl->stream);
        Pa_CloseStream(_impl->stream);
    }
}

const StreamFormat& CaptureDevice::Format() const { return _impl->format; }

const std::string& CaptureDevice::Name() const { return _impl->name; }

std::string CaptureDevice::Delivery() const {
    return "written by the device's callback thread as it delivers them";
}

void CaptureDevice::Start(DeviceWriter& writer, int blockFrames) {
    Impl& impl = *_impl;
    impl.writer = &writer;
    if (impl.packed24) {
        impl.unpacked.resize(static_cast<std::size_t>(blockFrames) * impl.format.FrameBytes());
    }
    PaError error;
    {
        QuietStderr quiet;
        // Buffers of exactly the block: each is one Write, as the Reader's
        // Reads are of one block.
        error = Pa_OpenStream(&impl.stream, &impl.parameters, nullptr, impl.format.sampleRate,
                              static_cast<unsigned long>(blockFrames), paClipOff | paDitherOff,
                              &Impl::Callback, &impl);
    }
    if (error != paNoError) {
        impl.stream = nullptr;
        throw BadInput("cannot open the device " + impl.name + ": " + ErrorText(error));
    }
    // Not quieted: the device's thread may already write, and log.
    error = Pa_StartStream(impl.stream);
    if (error != paNoError) {
        throw BadInput("cannot start the device " + impl.name + ": " + ErrorText(error));
    }
}

bool CaptureDevice::Active() const {
    return _impl->stream != nullptr && Pa_IsStreamActive(_impl->stream) == 1;
}

std::string CaptureDevice::StopReason() const { return ""; }

void CaptureDevice::Stop() {
    if (_impl->stream == nullptr) {
        return;
    }
    if (_impl->writer != nullptr) {
        _impl->writer->RequestEnd();
    }
    // Also after the callback ended the stream itself: PortAudio needs the
    // stop before the stream can be closed.
    Pa_StopStream(_impl->stream);
}

void PrintCaptureDevices() {
    Session session;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    const PaDeviceIndex chosen = Pa_GetDefaultInputDevice();
    int listed = 0;
    std::printf("input devices (--capture NUMBER or NAME):\n");
    for (PaDeviceIndex index = 0; index < count; ++index) {
        if (!IsInput(index)) {
            continue;
        }
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        std::printf("  %3d  %s  (%s, up to %d ch, %.0f Hz by default)%s\n", index, info->name,
                    api != nullptr ? api->name : "?", info->maxInputChannels,
                    info->defaultSampleRate, index == chosen ? "  [default]" : "");
        ++listed;
    }
    if (listed == 0) {
        std::printf("  none\n");
    }
}

}  // namespace Tavstream
