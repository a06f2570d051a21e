// The Windows capture thread's handling of packets, with a capture client
// of the test's own: what a real device does and Wine's never does (a
// SILENT packet, a discontinuity, a device that goes away or falls silent),
// and the regrouping of packets into whole blocks.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <audioclient.h>

#include <string>
#include <vector>

#include "capture/PacketBlocks.h"
#include "capture/WasapiPackets.h"

namespace Tavstream {
namespace {

using Bytes = std::vector<char>;

struct Packet {
    Bytes bytes;  // as the device hands them over
    DWORD flags = 0;
    HRESULT sizeResult = S_OK;    // GetNextPacketSize's, before this packet
    HRESULT bufferResult = S_OK;  // GetBuffer's for it
};

// Hands its packets out in order, then sets the stop event. A released
// packet's buffer is scribbled over, as the engine reuses it.
class ScriptedClient : public IAudioCaptureClient {
public:
    ScriptedClient(std::vector<Packet> packets, UINT32 frameBytes, HANDLE stop)
        : _packets(std::move(packets)), _frameBytes(frameBytes), _stop(stop) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The test owns it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
        *frames = 0;
        if (_next == _packets.size()) {
            if (stopWhenDone) {
                SetEvent(_stop);
            }
            return S_OK;
        }
        const Packet& packet = _packets[_next];
        if (FAILED(packet.sizeResult)) {
            return packet.sizeResult;
        }
        *frames = static_cast<UINT32>(packet.bytes.size()) / _frameBytes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64*,
                                        UINT64*) override {
        ++bufferCalls;
        const Packet& packet = _packets[_next];
        if (FAILED(packet.bufferResult)) {
            return packet.bufferResult;
        }
        _held = packet.bytes;
        *data = reinterpret_cast<BYTE*>(_held.data());
        *frames = static_cast<UINT32>(_held.size()) / _frameBytes;
        *flags = packet.flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames) override {
        released.push_back(frames);
        _held.assign(_held.size(), '\x5a');
        ++_next;
        return S_OK;
    }

    std::vector<UINT32> released;
    int bufferCalls = 0;
    bool stopWhenDone = true;

private:
    std::vector<Packet> _packets;
    UINT32 _frameBytes;
    HANDLE _stop;
    std::size_t _next = 0;
    Bytes _held;
};

// The loop over a scripted client, its packet event always set, and what it
// took.
struct ScriptedLoop {
    ScriptedLoop(std::vector<Packet> packets, PacketFormat format, UINT32 deviceFrameBytes)
        : stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          packetEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
          client(std::move(packets), deviceFrameBytes, stop) {
        loop.capture = &client;
        loop.packetEvent = packetEvent;
        loop.stopEvent = stop;
        loop.format = format;
        loop.take = [this](const char* data, std::size_t bytes, bool gap) {
            taken.insert(taken.end(), data, data + bytes);
            gaps.push_back(gap);
            return gaps.size() != endAfter;
        };
    }
    ~ScriptedLoop() {
        CloseHandle(stop);
        CloseHandle(packetEvent);
    }

    HANDLE stop;
    HANDLE packetEvent;
    ScriptedClient client;
    PacketLoop loop;
    Bytes taken;
    std::vector<bool> gaps;
    std::size_t endAfter = 0;  // take says to end after this many packets (0: never)
};

PacketFormat Int16Mono() {
    PacketFormat format;
    format.channels = 1;
    format.frameBytes = 2;
    return format;
}

TEST(WasapiPackets, ASilentPacketIsZerosAndEachPacketIsReleasedWhole) {
    ScriptedLoop run(
        {{{1, 2, 3, 4}}, {{9, 9, 9, 9}, AUDCLNT_BUFFERFLAGS_SILENT}, {{5, 6, 7, 8, 10, 11}}},
        Int16Mono(), 2);
    EXPECT_EQ(RunPacketLoop(run.loop), "");
    EXPECT_EQ(run.taken, (Bytes{1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 10, 11}));
    EXPECT_EQ(run.client.released, (std::vector<UINT32>{2, 2, 3}));
}

// The first packet's flag is the start itself: nothing came before it.
TEST(WasapiPackets, ADiscontinuityAfterTheFirstPacketIsAGap) {
    constexpr DWORD Gap = AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY;
    ScriptedLoop run(
        {{{1, 2}, Gap}, {{3, 4}}, {{5, 6}, Gap}, {{7, 8}, Gap | AUDCLNT_BUFFERFLAGS_SILENT}},
        Int16Mono(), 2);
    EXPECT_EQ(RunPacketLoop(run.loop), "");
    EXPECT_EQ(run.gaps, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(run.taken, (Bytes{1, 2, 3, 4, 5, 6, 0, 0}));
}

TEST(WasapiPackets, PackedTwentyFourBitSamplesTravelInFourBytes) {
    PacketFormat format;
    format.channels = 2;
    format.frameBytes = 8;
    format.packed24 = true;
    ScriptedLoop run({{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}}, format, 6);
    EXPECT_EQ(RunPacketLoop(run.loop), "");
    EXPECT_EQ(run.taken, (Bytes{0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12}));
}

// A device removed, or failing otherwise, ends the loop with the call and
// its HRESULT; what came before is kept.
TEST(WasapiPackets, AFailingDeviceEndsTheLoopWithTheCallAndItsHresult) {
    struct Case {
        Packet failing;
        const char* expected;
    };
    const Case cases[] = {
        {{{1, 2}, 0, AUDCLNT_E_DEVICE_INVALIDATED, S_OK},
         "IAudioCaptureClient::GetNextPacketSize failed: AUDCLNT_E_DEVICE_INVALIDATED "
         "(0x88890004)"},
        {{{1, 2}, 0, S_OK, AUDCLNT_E_DEVICE_INVALIDATED},
         "IAudioCaptureClient::GetBuffer failed: AUDCLNT_E_DEVICE_INVALIDATED (0x88890004)"},
        {{{1, 2}, 0, S_OK, AUDCLNT_E_SERVICE_NOT_RUNNING},
         "IAudioCaptureClient::GetBuffer failed: AUDCLNT_E_SERVICE_NOT_RUNNING (0x88890010)"},
        {{{1, 2}, 0, S_OK, static_cast<HRESULT>(0x80041234)},
         "IAudioCaptureClient::GetBuffer failed: 0x80041234"},
    };
    for (const Case& c : cases) {
        ScriptedLoop run({{{7, 8}}, c.failing, {{3, 4}}}, Int16Mono(), 2);
        EXPECT_EQ(RunPacketLoop(run.loop), c.expected);
        EXPECT_EQ(run.taken, (Bytes{7, 8})) << c.expected;
    }
}

TEST(WasapiPackets, TakeSayingToEndStopsBeforeTheNextPacket) {
    ScriptedLoop run({{{1, 2}}, {{3, 4}}, {{5, 6}}}, Int16Mono(), 2);
    run.endAfter = 2;
    EXPECT_EQ(RunPacketLoop(run.loop), "");
    EXPECT_EQ(run.taken, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(run.client.bufferCalls, 2);
}

// Its event never set, and nothing to take when the wait times out.
TEST(WasapiPackets, ADeviceThatSignalsNothingHasStopped) {
    ScriptedLoop run({}, Int16Mono(), 2);
    ResetEvent(run.packetEvent);
    run.client.stopWhenDone = false;
    run.loop.silentDeviceMs = 50;
    EXPECT_EQ(RunPacketLoop(run.loop), "it delivered nothing for 50 ms");
    EXPECT_TRUE(run.taken.empty());
}

struct Delivered {
    std::vector<Bytes> blocks;
    std::vector<bool> gaps;
};

PacketBlocks BlocksInto(Delivered& delivered, std::size_t blockBytes, std::size_t endAfter = 0) {
    return PacketBlocks(
        [&delivered, endAfter](const char* block, std::size_t bytes, bool gap) {
            delivered.blocks.emplace_back(block, block + bytes);
            delivered.gaps.push_back(gap);
            return delivered.blocks.size() != endAfter;
        },
        blockBytes);
}

// A gap goes with the block that holds the packet's first byte.
TEST(PacketBlocks, PacketsRegroupIntoWholeBlocks) {
    Delivered delivered;
    PacketBlocks blocks = BlocksInto(delivered, 4);
    EXPECT_TRUE(blocks.Add("abc", 3, false));
    EXPECT_TRUE(blocks.Add("def", 3, false));
    EXPECT_TRUE(blocks.Add("ghi", 3, true));
    EXPECT_TRUE(blocks.Add("jklmnopqrs", 10, false));
    EXPECT_EQ(delivered.blocks, (std::vector<Bytes>{{'a', 'b', 'c', 'd'},
                                                    {'e', 'f', 'g', 'h'},
                                                    {'i', 'j', 'k', 'l'},
                                                    {'m', 'n', 'o', 'p'}}));
    EXPECT_EQ(delivered.gaps, (std::vector<bool>{false, true, false, false}));
}

TEST(PacketBlocks, ADeliveryThatSaysToEndStopsThePacket) {
    Delivered delivered;
    PacketBlocks blocks = BlocksInto(delivered, 2, 1);
    EXPECT_FALSE(blocks.Add("abcdef", 6, false));
    EXPECT_EQ(delivered.blocks.size(), 1u);
}

}  // namespace
}  // namespace Tavstream
