// Records an audio input into a WAV file until Ctrl-C: PortAudio's callback
// is the Writer, a Reader thread writes the file as the audio comes.
//   capture OUT.wav [DEVICE]   (DEVICE: a part of an input device's name)
#include <TavRingBuffer.h>
#include <portaudio.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

using namespace Velmor::Capture::Internal;

namespace {

// The stream's format: 16 kHz, 16-bit, mono, 32 bytes per millisecond.
constexpr int kRate = 16000;
constexpr int kFrameBytes = 2;
constexpr unsigned long kDeviceFrames = 256;          // 16 ms per callback, one Write each
constexpr int kReadBytes = 3200;                      // the Reader takes 100 ms at a time
constexpr uint64_t kMaxDataBytes = 0xffffffffu - 36;  // what a WAV header can count

std::atomic<bool> stopRequested(false);
void OnSignal(int) { stopRequested = true; }

// Errors only: the trace lines of every transfer would flood the console.
class ErrorLogger : public ILogger {
public:
    int Log(LogLevel level, const wchar_t*, const wchar_t* message, const wchar_t*,
            const wchar_t* function, int line) override {
        if (level == LogLevel::Error) {
            std::lock_guard<std::mutex> guard(_mutex);
            std::fwprintf(stderr, L"E %ls:%d %ls\n", function, line, message);
        }
        return 0;
    }

private:
    std::mutex _mutex;
};

// A WAV file written as the audio comes, never held in memory. Its header is
// brought up to date after each second of audio: a recording that is killed
// keeps all it wrote but, at most, its last second.
class WavWriter {
public:
    explicit WavWriter(const char* path) : _file(std::fopen(path, "wb")) { UpdateHeader(); }
    ~WavWriter() { Finish(); }
    bool Ok() const { return _file != nullptr && !_failed; }
    uint64_t DataBytes() const { return _dataBytes; }

    // False once the file cannot take more: a write failed, or 4 GiB.
    bool Append(const char* data, std::size_t bytes) {
        if (!Ok() || _dataBytes + bytes > kMaxDataBytes) {
            return false;
        }
        _failed = std::fwrite(data, 1, bytes, _file) != bytes;
        _dataBytes += bytes;
        if (_dataBytes - _headerBytes >= kRate * kFrameBytes) {
            UpdateHeader();
        }
        return Ok();
    }

    bool Finish() {
        if (_file == nullptr) {
            return false;
        }
        UpdateHeader();
        _failed = std::fclose(_file) != 0 || _failed;
        _file = nullptr;
        return !_failed;
    }

private:
    void UpdateHeader() {
        if (!Ok()) {
            return;
        }
        unsigned char header[44];
        std::memcpy(header, "RIFF", 4);
        Put(header + 4, 36 + _dataBytes, 4);  // the bytes that follow
        std::memcpy(header + 8, "WAVEfmt ", 8);
        Put(header + 16, 16, 4);  // the size of the format
        Put(header + 20, 1, 2);   // PCM
        Put(header + 22, 1, 2);   // channels
        Put(header + 24, kRate, 4);
        Put(header + 28, kRate * kFrameBytes, 4);  // bytes per second
        Put(header + 32, kFrameBytes, 2);          // bytes per frame
        Put(header + 34, 8 * kFrameBytes, 2);      // bits per sample
        std::memcpy(header + 36, "data", 4);
        Put(header + 40, _dataBytes, 4);
        _failed = std::fseek(_file, 0, SEEK_SET) != 0 ||
                  std::fwrite(header, 1, sizeof header, _file) != sizeof header ||
                  std::fseek(_file, 0, SEEK_END) != 0 || std::fflush(_file) != 0;
        _headerBytes = _dataBytes;
    }
    // Little-endian, as RIFF is.
    static void Put(unsigned char* to, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            to[i] = static_cast<unsigned char>(value >> (8 * i));
        }
    }

    std::FILE* _file;
    bool _failed = false;
    uint64_t _dataBytes = 0;
    uint64_t _headerBytes = 0;
};

// The Writer: PortAudio's callback thread. Write never blocks.
int OnAudio(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
            PaStreamCallbackFlags, void*) {
    if (input != nullptr) {
        Write(static_cast<const char*>(input), static_cast<int>(frames * kFrameBytes));
    }
    return paContinue;
}

// The Reader. While the Writer is started, Read2 waits for each whole block.
// Once it has stopped, a Read2 of more than what is left returns silence,
// which is no part of the recording: only Read returns the rest.
void Record(WavWriter& wav, ILogger* logger, std::atomic<bool>& ended) {
    char block[kReadBytes];
    TavReadInfo info = {};
    info.structSize = sizeof info;
    bool room = true;  // false once the file takes no more
    while (room) {
        TavRead2Ex(block, kReadBytes, -1, &info, logger);  // -1: no time-out
        if (info.outcome != TAV_READ_DATA) {
            break;  // the Writer stopped
        }
        room = wav.Append(block, kReadBytes);
    }
    int got;
    while (room && (got = Read(block, kReadBytes, logger)) > 0) {
        room = wav.Append(block, got);
    }
    ended = true;
}

PaDeviceIndex FindInput(const char* wanted) {
    if (wanted == nullptr) {
        return Pa_GetDefaultInputDevice();
    }
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info->maxInputChannels > 0 && std::strstr(info->name, wanted) != nullptr) {
            return i;
        }
    }
    return paNoDevice;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: capture OUT.wav [DEVICE]\n");
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    PaError error = Pa_Initialize();
    if (error != paNoError) {
        std::fprintf(stderr, "capture: PortAudio: %s\n", Pa_GetErrorText(error));
        return 1;
    }
    const PaDeviceIndex device = FindInput(argc == 3 ? argv[2] : nullptr);
    if (device == paNoDevice) {
        std::fprintf(stderr, "capture: no such input device\n");
        Pa_Terminate();
        return 2;
    }
    WavWriter wav(argv[1]);
    if (!wav.Ok()) {
        std::perror(argv[1]);
        Pa_Terminate();
        return 1;
    }

    // The Reader first (it brings the logger), then the Writer, before the
    // device's first callback.
    ErrorLogger logger;
    Initialize(true, &logger);
    Initialize(false, nullptr);
    std::atomic<bool> readerEnded(false);
    std::thread reader(Record, std::ref(wav), &logger, std::ref(readerEnded));

    PaStreamParameters input = {};
    input.device = device;
    input.channelCount = 1;
    input.sampleFormat = paInt16;
    input.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowInputLatency;
    PaStream* stream = nullptr;
    error =
        Pa_OpenStream(&stream, &input, nullptr, kRate, kDeviceFrames, paNoFlag, OnAudio, nullptr);
    if (error == paNoError) {
        error = Pa_StartStream(stream);
    }
    if (error == paNoError) {
        std::printf("capture: recording '%s' into %s; Ctrl-C stops\n",
                    Pa_GetDeviceInfo(device)->name, argv[1]);
        std::fflush(stdout);
        while (!stopRequested && !readerEnded && Pa_IsStreamActive(stream) == 1) {
            Pa_Sleep(50);
        }
    } else {
        std::fprintf(stderr, "capture: PortAudio: %s\n", Pa_GetErrorText(error));
    }

    // The stop, in this order. The device: Pa_StopStream returns once its
    // last callback has, so no Write comes after. Then the Writer, which ends
    // the Reader's waiting Read2. Then the Reader drains what is left.
    if (stream != nullptr) {
        Pa_StopStream(stream);
        Pa_CloseStream(stream);
    }
    Uninitialize(false);
    reader.join();
    TavStatus status = {};
    status.structSize = sizeof status;
    TavGetStatus(&status);
    Uninitialize(true);
    Pa_Terminate();

    const uint64_t recorded = wav.DataBytes();
    if (!wav.Finish()) {
        std::fprintf(stderr, "capture: cannot write %s\n", argv[1]);
        return 1;
    }
    // Lost: overwritten before the Reader got to it, had it fallen 180 s behind.
    std::printf("capture: the device delivered %lld bytes; %s holds %llu (%.3f s); %lld lost\n",
                static_cast<long long>(status.totalWritten), argv[1],
                static_cast<unsigned long long>(recorded),
                static_cast<double>(recorded) / (kRate * kFrameBytes),
                static_cast<long long>(status.totalSkipped));
    return error == paNoError ? 0 : 1;
}
