// Windows: no live capture (WASAPI could serve, but nothing here could test
// it). --capture and --list-devices are refused as bad input.
#include "BadInput.h"
#include "capture/CaptureDevice.h"

namespace Tavstream {

namespace {

[[noreturn]] void Refuse() {
    throw BadInput(
        "--capture and --list-devices are not available in tavstream for Windows: it streams "
        "WAV files and the built-in signal");
}

}  // namespace

const char* const CaptureUsage = "";

struct CaptureDevice::Impl {
    StreamFormat format;
    std::string name;
};

CaptureDevice::CaptureDevice(const Options&) { Refuse(); }

CaptureDevice::~CaptureDevice() = default;

const StreamFormat& CaptureDevice::Format() const { return _impl->format; }

const std::string& CaptureDevice::Name() const { return _impl->name; }

void CaptureDevice::Start(DeviceWriter&, int) { Refuse(); }

bool CaptureDevice::Active() const { return false; }

void CaptureDevice::Stop() {}

void PrintCaptureDevices() { Refuse(); }

}  // namespace Tavstream
