// A capture's Writer: what the device's callback thread does with each
// buffer it is handed, as a capture application's does: one Write.
#ifndef TAVSTREAM_DEVICE_WRITER_H
#define TAVSTREAM_DEVICE_WRITER_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "stream/Stream.h"
#include "stream/Writer.h"

namespace Tavstream {

// What the device did, for the summary.
struct CaptureReport {
    std::string device;           // e.g. "'tavtest' (ALSA)"
    std::string delivery;         // CaptureDevice::Delivery
    std::int64_t buffers = 0;     // callbacks that brought audio
    std::int64_t frames = 0;      // frames written from them
    std::int64_t overflowed = 0;  // callbacks the device flagged: it lost input before
    std::string ended;            // why the capture ended, e.g. "--duration reached"
};

class DeviceWriter {
public:
    // Writes at most `byteLimit` bytes (-1: no limit but the stream's).
    // Expects the Writer role started; the capture's end stops it.
    DeviceWriter(StreamShared& shared, std::int64_t byteLimit);

    // The device's callback thread: writes one buffer of whole frames in the
    // stream's sample type. False when the capture is to end (its limit
    // reached, a Write that failed, an end asked for): nothing more is
    // written after that.
    bool Deliver(const char* data, std::size_t count, bool overflowFlagged);

    // Any thread: the next buffer is not written, and a wait for the Reader
    // to catch up ends.
    void RequestEnd() { _endRequested.store(true); }
    // The main thread, once the end was requested: no Deliver writes
    // anything from now on, even from a device that never returned from
    // its stop; the report may then be read.
    void Seal();

    // Once the device has stopped.
    WriterReport Report() const;
    // Why Deliver said to end, or "" if it never did.
    std::string EndReason() const { return _endReason; }
    void AddTo(CaptureReport& report) const;

private:
    StreamShared& _shared;
    const std::int64_t _byteLimit;
    std::atomic<bool> _endRequested{false};
    // Held by Deliver while it writes, and by Seal.
    std::mutex _delivering;
    bool _sealed = false;
    // Written by the callback thread, read once it has stopped.
    WriterReport _report;
    std::int64_t _buffers = 0;
    std::int64_t _overflowed = 0;
    std::string _endReason;
};

}  // namespace Tavstream

#endif  // TAVSTREAM_DEVICE_WRITER_H
