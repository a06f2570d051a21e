#include <TavRingBuffer.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

using namespace Velmor::Capture::Internal;

// Log is called from both threads, sometimes without the library's lock
// held, so the logger locks itself.
class ConsoleLogger : public ILogger {
public:
    int Log(LogLevel level, const wchar_t*, const wchar_t* message, const wchar_t*,
            const wchar_t* function, int line) override {
        std::lock_guard<std::mutex> guard(_mutex);
        std::fwprintf(stderr, L"%ls %ls:%d %ls\n", level == LogLevel::Error ? L"E" : L"I", function,
                      line, message);
        return 0;
    }

private:
    std::mutex _mutex;
};

int main() {
    // The library loaded must be of this header's major version, and no older.
    const uint32_t version = TavGetVersion();
    if (version >> 16 != BEXO_TAV_VERSION_MAJOR || version < BEXO_TAV_VERSION) {
        std::fprintf(stderr, "BexoTavRingBuffer %u.%u.%u loaded, %d.%d.%d needed\n",
                     unsigned(version >> 16), unsigned((version >> 8) & 0xff),
                     unsigned(version & 0xff), BEXO_TAV_VERSION_MAJOR, BEXO_TAV_VERSION_MINOR,
                     BEXO_TAV_VERSION_PATCH);
        return 1;
    }

    constexpr int kBlocks = 50;
    constexpr int kBlockBytes = 640;
    ConsoleLogger logger;
    Initialize(true, &logger);   // the Reader first: it brings the logger
    Initialize(false, nullptr);  // then the Writer

    std::thread writer([] {
        char block[kBlockBytes];
        for (int i = 0; i < kBlocks; ++i) {
            std::memset(block, i, sizeof block);  // block i is filled with byte i
            Write(block, sizeof block);
        }
    });

    static char received[kBlocks][kBlockBytes];
    for (int i = 0; i < kBlocks; ++i) {
        Read2(received[i], kBlockBytes, &logger);  // waits for each block
    }
    writer.join();
    // Stop the Writer only now: a stop ends a waiting Read2 with silence.
    Uninitialize(false);
    Uninitialize(true);

    for (int i = 0; i < kBlocks; ++i) {
        for (char byte : received[i]) {
            if (byte != static_cast<char>(i)) {
                std::fprintf(stderr, "block %d is not in its place\n", i);
                return 1;
            }
        }
    }
    std::printf("%d blocks of %d bytes, in order\n", kBlocks, kBlockBytes);
    return 0;
}
