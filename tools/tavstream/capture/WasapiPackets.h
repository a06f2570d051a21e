// The capture thread's loop over a WASAPI capture client: it waits on the
// client's event and takes every packet there is, copies it out in the
// stream's sample type (zeros for a SILENT one, whose buffer is undefined)
// and releases it before handing it on, so that the engine never waits for
// the Writer.
#ifndef TAVSTREAM_WASAPI_PACKETS_H
#define TAVSTREAM_WASAPI_PACKETS_H

#include <windows.h>
// After windows.h.
#include <audioclient.h>

#include <cstddef>
#include <functional>
#include <string>

namespace Tavstream {

struct PacketFormat {
    int channels = 1;
    std::size_t frameBytes = 2;  // in the stream: a 24-bit sample takes four
    bool packed24 = false;       // the device hands 24-bit samples over in three
};

struct PacketLoop {
    IAudioCaptureClient* capture = nullptr;
    HANDLE packetEvent = nullptr;  // the client's
    HANDLE stopEvent = nullptr;    // set to end the loop
    PacketFormat format;
    // The engine signals every period, data or not: a device that has not
    // for this long has stopped without saying so.
    DWORD silentDeviceMs = 10000;
    // Takes a packet's bytes, and whether the device lost audio before it
    // (a discontinuity after the first packet); false to end the loop.
    std::function<bool(const char* data, std::size_t bytes, bool gap)> take;
};

// Until the stop event or `take` says to end (then ""), or a fault of the
// device: what failed, with its HRESULT.
std::string RunPacketLoop(const PacketLoop& loop);

}  // namespace Tavstream

#endif  // TAVSTREAM_WASAPI_PACKETS_H
