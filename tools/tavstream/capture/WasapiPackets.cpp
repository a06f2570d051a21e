/*
 * Drains a WASAPI capture client on the calling thread until it is told to stop or something
 * fails. Each wake-up leads to an inner loop that copies packets into one reused buffer, releases
 * them and passes the copy to the callback. An empty string means a requested end; other text says
 * what failed.
 */
#include "capture/WasapiPackets.h"

#include <cstring>
#include <vector>

#include "audio/Audio.h"
#include "capture/WasapiError.h"

namespace Tavstream {

std::string RunPacketLoop(const PacketLoop& loop) {
    IAudioCaptureClient& capture = *loop.capture;
    std::vector<char> packet;
    // The first packet's discontinuity is the start itself: nothing came
    // before it to be lost.
    bool first = true;
    // The stop event comes first because the wait reports the lowest signalled index, so a stop
    // wins over a packet that is ready at the same time.
    const HANDLE handles[] = {loop.stopEvent, loop.packetEvent};
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, loop.silentDeviceMs);
        if (woken == WAIT_OBJECT_0) {
            return "";
        }
        if (woken == WAIT_FAILED) {
            return CallFailed("WaitForMultipleObjects", HRESULT_FROM_WIN32(GetLastError()));
        }
        // A timed-out wait still goes through the inner loop, and `took` records whether that
        // found a packet after all.
        bool took = false;
        for (;;) {
            UINT32 next = 0;
            HRESULT result = capture.GetNextPacketSize(&next);
            if (FAILED(result)) {
                return CallFailed("IAudioCaptureClient::GetNextPacketSize", result);
            }
            if (next == 0) {
                break;
            }
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            result = capture.GetBuffer(&data, &frames, &flags, nullptr, nullptr);
            if (FAILED(result)) {
                return CallFailed("IAudioCaptureClient::GetBuffer", result);
            }
            // This is a success code, so FAILED lets it through; there is no packet to copy or
            // release.
            if (result == AUDCLNT_S_BUFFER_EMPTY) {
                break;
            }
            // The size in the stream, not in the device's buffer: 480 stereo frames of packed
            // 24-bit samples arrive as 2880 bytes and need 3840 here.
            const std::size_t bytes = static_cast<std::size_t>(frames) * loop.format.frameBytes;
            packet.resize(bytes);
            if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0) {
                std::memset(packet.data(), 0, bytes);
            } else if (loop.format.packed24) {
                UnpackPcm24(data, static_cast<std::size_t>(frames) * loop.format.channels,
                            packet.data());
            } else {
                std::memcpy(packet.data(), data, bytes);
            }
            result = capture.ReleaseBuffer(frames);
            if (FAILED(result)) {
                return CallFailed("IAudioCaptureClient::ReleaseBuffer", result);
            }
            // Must be worked out before `first` is cleared on the next line.
            const bool gap = (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0 && !first;
            first = false;
            took = true;
            if (!loop.take(packet.data(), bytes, gap)) {
                return "";
            }
        }
        if (woken == WAIT_TIMEOUT && !took) {
            const DWORD ms = loop.silentDeviceMs;
            return "it delivered nothing for " +
                   (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
        }
    }
}

}  // namespace Tavstream
