// A host as a developer writes one against the installed library: the public
// header, the library, nothing else. It streams a few blocks through the plain
// exports and the exported class and exits 0 when all arrived as sent, and
// prints the version of the library it loaded.
#include <TavRingBuffer.h>

#include <cstdio>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

using namespace Velmor::Capture::Internal;

namespace {

// Used from this one thread only, so it needs no lock.
struct LastMessageLogger : ILogger {
    std::wstring last;
    int Log(LogLevel, const wchar_t*, const wchar_t* message, const wchar_t*, const wchar_t*,
            int) override {
        last = message;
        return 0;
    }
};

int failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "tavhost: FAILED: %s\n", what);
        ++failures;
    }
}

void* NewNotifyEvent() {
#if defined(_WIN32)
    return CreateEventA(nullptr, TRUE, FALSE, nullptr);
#else
    return TavEventCreate(true);
#endif
}

bool IsSignalled(void* event) {
#if defined(_WIN32)
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
#else
    return TavEventWait(event, 0) == 1;
#endif
}

void DeleteNotifyEvent(void* event) {
#if defined(_WIN32)
    CloseHandle(event);
#else
    TavEventDestroy(event);
#endif
}

bool AllZero(const char* data, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        if (data[i] != 0)
            return false;
    }
    return true;
}

}  // namespace

int main() {
    LastMessageLogger logger;
    void* notify = NewNotifyEvent();
    Check(notify != nullptr, "notify event created");

    Check(Initialize2(notify, true, &logger), "Reader start");
    Check(Initialize(false, nullptr), "Writer start");

    char block[640];
    for (int i = 0; i < 640; ++i)
        block[i] = static_cast<char>(i * 7 + 1);
    Check(Write(block, 640) == 640, "Write through the export");
    Check(IsSignalled(notify), "notify event set by Write");
    Check(TavRingBuffer::Instance().Write(block, 640) == 640, "Write through Instance");

    char out[1280];
    Check(Read(out, 1280, &logger) == 1280, "Read of both blocks");
    Check(std::memcmp(out, block, 640) == 0 && std::memcmp(out + 640, block, 640) == 0,
          "bytes arrive as written");
    Check(logger.last ==
              L"Bytes read: 1280, _capacity: 5760000, bytesToRead: 1280, _size : 1280, "
              L"_writePosition: 1280, _readPosition: 1280",
          "read trace line");

    Uninitialize(false);
    std::memset(out, 1, 64);
    Check(Read2(out, 64, &logger) == 64 && AllZero(out, 64), "silence with no Writer");
    Check(logger.last == L"TavRingBuffer not initialized by Writer.", "no-Writer message");
    Uninitialize(true);
    DeleteNotifyEvent(notify);

    // The exported class also builds objects of the host's own.
    TavRingBuffer own;
    Check(own.Initialize(nullptr, true, nullptr) && own.Initialize(nullptr, false, nullptr),
          "own object starts");
    Check(own.Write(block, 640) == 640 && own.Read2(out, 640, nullptr) == 640 &&
              std::memcmp(out, block, 640) == 0,
          "own object streams");

    // The library loaded is the one the header belongs to; check-install
    // compares the printed version with the package's.
    const uint32_t version = TavGetVersion();
    Check(version == BEXO_TAV_VERSION, "TavGetVersion is the header's version");

    if (failures != 0)
        return 1;
    std::printf("tavhost: ok, library version %u.%u.%u\n", static_cast<unsigned>(version >> 16),
                static_cast<unsigned>((version >> 8) & 0xff),
                static_cast<unsigned>(version & 0xff));
    return 0;
}
