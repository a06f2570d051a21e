#include "capture/DeviceWriter.h"

#include <TavRingBuffer.h>

#include <algorithm>
#include <thread>

namespace Tavstream {

namespace {

using Velmor::Capture::Internal::RingBufferCapacity;

}  // namespace

DeviceWriter::DeviceWriter(StreamShared& shared, std::int64_t byteLimit)
    : _shared(shared), _byteLimit(byteLimit) {}

void DeviceWriter::Seal() {
    const std::lock_guard<std::mutex> lock(_delivering);
    _sealed = true;
}

bool DeviceWriter::Deliver(const char* data, std::size_t count, bool overflowFlagged) {
    // Never held long: the only wait below ends at RequestEnd.
    const std::lock_guard<std::mutex> lock(_delivering);
    if (_sealed || _endRequested.load() || _shared.Stopping() || !_report.failure.empty()) {
        return false;
    }
    ++_buffers;
    if (overflowFlagged) {
        ++_overflowed;
    }
    const std::int64_t position = _shared.bytes.Size();
    if (_byteLimit >= 0) {
        count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count), _byteLimit - position));
    }
    if (_shared.writerHeldBack) {
        // As for a file: the Writer waits rather than overwrite bytes the
        // Reader has not read. Only a device faster than real time (a file
        // played as a device) or a Reader 180 s behind ever waits here; a
        // real device then reports the input it lost as an overflow.
        while (position + static_cast<std::int64_t>(count) - _shared.readPosition.load() >
                   RingBufferCapacity &&
               !_shared.readerDone.load() && !_endRequested.load() && !_shared.Stopping()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (_endRequested.load() || _shared.Stopping()) {
            return false;
        }
    }

    // The reference copy first: the Reader checks each byte it gets
    // against it, and it can get none before the Write.
    const std::size_t kept = _shared.bytes.Append(data, count);
    if (kept > 0) {
        const int stored = Write(data, static_cast<int>(kept));
        if (stored != static_cast<int>(kept)) {
            _report.failure = "Write stored " + std::to_string(stored) + " of " +
                              std::to_string(kept) + " bytes at stream byte " +
                              std::to_string(position);
            _shared.writerFailed.store(true);
            _endReason = "a Write failed";
            return false;
        }
        _report.bytes = position + static_cast<std::int64_t>(kept);
        _report.seconds = _shared.SecondsSinceStart();
        _shared.written.store(_report.bytes);
    }
    if (_byteLimit >= 0 && _report.bytes >= _byteLimit) {
        _endReason = "--duration reached";
        return false;
    }
    if (_shared.bytes.Full()) {
        _endReason = _shared.limitNote + " reached";
        return false;
    }
    return true;
}

WriterReport DeviceWriter::Report() const { return _report; }

void DeviceWriter::AddTo(CaptureReport& report) const {
    report.buffers = _buffers;
    report.frames = _report.bytes / _shared.format.FrameBytes();
    report.overflowed = _overflowed;
}

}  // namespace Tavstream
