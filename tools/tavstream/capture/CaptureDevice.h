// The audio input device a capture records from. On Linux through PortAudio
// and its ALSA backend (CaptureDevicePortAudio.cpp), on Windows through
// WASAPI shared mode (CaptureDeviceWasapi.cpp).
#ifndef TAVSTREAM_CAPTURE_DEVICE_H
#define TAVSTREAM_CAPTURE_DEVICE_H

#include <memory>
#include <string>

#include "Options.h"
#include "audio/Audio.h"
#include "capture/DeviceWriter.h"

namespace Tavstream {

// Main thread only; the device calls the DeviceWriter on a thread of its own.
class CaptureDevice {
public:
    // Finds the device --capture names (the default input device when it
    // names none) and checks that it can record the --rate, --channels and
    // --sample-format asked. Throws BadInput, naming the device and what it
    // refused, or std::runtime_error when the audio system fails.
    explicit CaptureDevice(const Options& options);
    ~CaptureDevice();
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    // The stream's format: what the device delivers, in the sample type
    // that carries it.
    const StreamFormat& Format() const;
    // E.g. "'tavtest' (ALSA)".
    const std::string& Name() const;
    // For the summary: which thread writes the blocks, and how they come.
    std::string Delivery() const;

    // Starts recording in buffers of `blockFrames` frames, each handed to
    // writer.Deliver; recording ends when it returns false or at Stop.
    // Throws BadInput when the device will not start.
    void Start(DeviceWriter& writer, int blockFrames);
    // False once the device has stopped delivering (writer.Deliver said to
    // end, or the device ended the stream).
    bool Active() const;
    // Once it is not Active: what the device said when it ended the stream
    // by itself, or "".
    std::string StopReason() const;
    // Waits until the last callback has returned.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// For --help: the capture options, or "" where there is no capture.
extern const char* const CaptureUsage;

// --list-devices: the input devices on stdout. Throws like the constructor.
void PrintCaptureDevices();

}  // namespace Tavstream

#endif  // TAVSTREAM_CAPTURE_DEVICE_H
