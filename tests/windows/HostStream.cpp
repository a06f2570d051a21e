// A Windows host as a user writes one: it loads BexoTavRingBuffer.dll at run
// time, resolves the six plain exports by name, streams bytes that tell their
// own position from a Writer thread to a Reader thread and checks every byte,
// then unloads the DLL, which must free the storage as it goes.
//
// Two passes: the Reader blocking in Read2, then the Reader polling Read and
// sleeping on its own kernel event (Initialize2). Between them, each thread
// asks why its last call moved nothing: the DLL's thread-local code, on the
// main thread and on one the host made with CreateThread, as hosts in other
// runtimes do. Exit code 0 when all holds.
// A watchdog ends the program after a minute, so it can never hang a test run.
#include <windows.h>

#include <TavRingBuffer.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <thread>
#include <vector>

#include "../StreamPattern.h"

namespace {

using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::LogLevel;
using Velmor::Capture::Internal::RingBufferCapacity;

// Resolved at run time; the types come from the header's declarations.
struct Exports {
    decltype(&::Initialize) initialize;
    decltype(&::Initialize2) initialize2;
    decltype(&::Uninitialize) uninitialize;
    decltype(&::Write) write;
    decltype(&::Read) read;
    decltype(&::Read2) read2;
    decltype(&::TavGetLastRefusal) lastRefusal;
    decltype(&::TavGetRefusalMessage) refusalMessage;
};

template <typename Function>
bool Resolve(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (function == nullptr) {
        std::fprintf(stderr, "GetProcAddress(%s) failed\n", name);
    }
    return function != nullptr;
}

// Counts errors; shared by both threads, so only atomics.
class CountingLogger : public ILogger {
public:
    int Log(LogLevel level, const wchar_t*, const wchar_t* message, const wchar_t*,
            const wchar_t* functionName, int line) override {
        if (level == LogLevel::Error && _errors++ < 5) {
            std::fprintf(stderr, "Error %ls:%d %ls\n", functionName, line, message);
        }
        return 0;
    }
    int Errors() const { return _errors; }

private:
    std::atomic<int> _errors{0};
};

using BexoTests::FillPattern;
using BexoTests::FirstMismatch;

// More than four times round the ring, in blocks of ragged sizes so that the
// wrap falls anywhere.
constexpr std::int64_t StreamLength = 24 * 640 * 1000 * 2;
constexpr int MaxWriteBlock = 7001;

// The Reader publishes how far it got; the Writer keeps at most a little
// under the capacity ahead of it, since bytes it overwrote would be lost.
std::atomic<std::int64_t> consumed{0};
std::atomic<bool> failed{false};

void Fail(const char* what, std::int64_t position) {
    if (!failed.exchange(true)) {
        std::fprintf(stderr, "%s at stream position %lld\n", what,
                     static_cast<long long>(position));
    }
}

void WriteStream(const Exports& dll) {
    std::vector<char> block(MaxWriteBlock);
    std::uint32_t random = 12345;
    std::int64_t written = 0;
    while (written < StreamLength && !failed) {
        random = random * 1103515245u + 12345u;
        int count = 1 + static_cast<int>((random >> 8) % MaxWriteBlock);
        if (count > StreamLength - written) {
            count = static_cast<int>(StreamLength - written);
        }
        while (written + count - consumed > RingBufferCapacity && !failed) {
            Sleep(1);
        }
        FillPattern(block.data(), written, count);
        if (dll.write(block.data(), count) != count) {
            Fail("Write stored less than asked", written);
            return;
        }
        written += count;
    }
    // Stopping now could end a Read2 that still waits for the last bytes with
    // silence: the Writer leaves once the Reader has everything.
    while (consumed < StreamLength && !failed) {
        Sleep(1);
    }
}

bool CheckBlock(const std::vector<char>& block, int count, std::int64_t position) {
    const int wrong = FirstMismatch(block.data(), position, count);
    if (wrong >= 0) {
        Fail("Wrong byte", position + wrong);
    }
    return wrong < 0;
}

void ReadWithRead2(const Exports& dll, ILogger* logger) {
    constexpr int Block = 3200;  // 100 ms of audio; StreamLength is a multiple
    std::vector<char> block(Block);
    while (consumed < StreamLength && !failed) {
        if (dll.read2(block.data(), Block, logger) != Block) {
            Fail("Read2 returned less than asked", consumed);
            return;
        }
        if (!CheckBlock(block, Block, consumed)) {
            return;
        }
        consumed += Block;
    }
}

void ReadOnNotifyEvent(const Exports& dll, ILogger* logger, HANDLE notify) {
    constexpr int Block = 640;
    std::vector<char> block(Block);
    while (consumed < StreamLength && !failed) {
        const int got = dll.read(block.data(), Block, logger);
        if (got == 0) {
            // All or nothing: too little data, the event was reset; the next
            // write sets it. The time limit only guards against a lost wake-up.
            if (WaitForSingleObject(notify, 5000) != WAIT_OBJECT_0) {
                Fail("Notify event not set within 5 s", consumed);
                return;
            }
            continue;
        }
        if (got != Block) {
            Fail("Read with a notify event returned a partial block", consumed);
            return;
        }
        if (!CheckBlock(block, Block, consumed)) {
            return;
        }
        consumed += Block;
    }
}

// Committed private memory of the process: the storage is one large heap
// block, which the heap takes from and gives back to the system directly.
std::int64_t PrivateBytes() {
    std::int64_t total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* address = nullptr;
    while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            total += static_cast<std::int64_t>(region.RegionSize);
        }
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) {
            break;
        }
        address = next;
    }
    return total;
}

double Seconds(LARGE_INTEGER from) {
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - from.QuadPart) / frequency.QuadPart;
}

LARGE_INTEGER Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

bool StreamPass(const char* name, const Exports& dll, CountingLogger& logger, HANDLE notify) {
    consumed = 0;
    const LARGE_INTEGER start = Now();
    const bool started =
        notify != nullptr ? dll.initialize2(notify, true, &logger) : dll.initialize(true, &logger);
    if (!started || !dll.initialize(false, nullptr)) {
        std::fprintf(stderr, "%s: Initialize failed\n", name);
        return false;
    }
    std::thread reader([&] {
        if (notify != nullptr) {
            ReadOnNotifyEvent(dll, &logger, notify);
        } else {
            ReadWithRead2(dll, &logger);
        }
    });
    std::thread writer([&] {
        WriteStream(dll);
        dll.uninitialize(false);
    });
    writer.join();
    reader.join();
    std::printf("%s: %lld bytes in %.2f s\n", name, static_cast<long long>(consumed.load()),
                Seconds(start));
    return !failed && consumed == StreamLength;
}

// With the Writer gone and nothing buffered, Read2 returns silence, paced at
// 32 bytes per millisecond.
bool SilenceWithoutWriter(const Exports& dll, CountingLogger& logger) {
    std::vector<char> block(3200, '\x7F');
    const LARGE_INTEGER start = Now();
    const int got = dll.read2(block.data(), 3200, &logger);
    const double elapsed = Seconds(start);
    for (char byte : block) {
        if (byte != 0) {
            std::fprintf(stderr, "Read2 without a Writer: not silence\n");
            return false;
        }
    }
    // It sleeps 100 ms; the bound is loose for busy machines.
    if (got != 3200 || elapsed < 0.05) {
        std::fprintf(stderr, "Read2 without a Writer: %d bytes after %.3f s\n", got, elapsed);
        return false;
    }
    return true;
}

// A refusal on a thread of the host's own changes nothing on this one. The
// calls pass no logger: the refusals are logged to nobody.
struct OtherThread {
    const Exports* dll;
    std::int32_t refusal;
    const wchar_t* message;
};

DWORD WINAPI RefuseOnOtherThread(LPVOID context) {
    OtherThread& other = *static_cast<OtherThread*>(context);
    char byte = 0;
    other.dll->read(&byte, -1, nullptr);
    other.refusal = other.dll->lastRefusal();
    other.message = other.dll->refusalMessage(other.refusal);
    return 0;
}

bool RefusalsPerThread(const Exports& dll) {
    dll.read(nullptr, 640, nullptr);
    OtherThread other{&dll, -1, nullptr};
    HANDLE thread = CreateThread(nullptr, 0, RefuseOnOtherThread, &other, 0, nullptr);
    if (thread == nullptr || WaitForSingleObject(thread, 20000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "The refusing thread did not end\n");
        return false;
    }
    CloseHandle(thread);
    const bool ok = dll.lastRefusal() == TAV_REFUSAL_DATA && other.refusal == TAV_REFUSAL_BYTES &&
                    other.message != nullptr &&
                    std::wcscmp(other.message, L"Invalid argument (bytes).") == 0;
    if (!ok) {
        std::fprintf(stderr, "TavGetLastRefusal: %d here, %d on the other thread\n",
                     static_cast<int>(dll.lastRefusal()), static_cast<int>(other.refusal));
    }
    return ok;
}

int Run() {
    const std::int64_t privateAtStart = PrivateBytes();
    HMODULE module = LoadLibraryA("BexoTavRingBuffer.dll");
    if (module == nullptr) {
        std::fprintf(stderr, "LoadLibraryA failed: %lu\n", GetLastError());
        return 1;
    }
    Exports dll{};
    if (!Resolve(module, "Initialize", dll.initialize) ||
        !Resolve(module, "Initialize2", dll.initialize2) ||
        !Resolve(module, "Uninitialize", dll.uninitialize) ||
        !Resolve(module, "Write", dll.write) || !Resolve(module, "Read", dll.read) ||
        !Resolve(module, "Read2", dll.read2) ||
        !Resolve(module, "TavGetLastRefusal", dll.lastRefusal) ||
        !Resolve(module, "TavGetRefusalMessage", dll.refusalMessage)) {
        return 1;
    }

    CountingLogger logger;
    bool ok = StreamPass("Read2", dll, logger, nullptr);
    ok = ok && SilenceWithoutWriter(dll, logger);
    ok = ok && RefusalsPerThread(dll);
    dll.uninitialize(true);

    HANDLE notify = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ok = ok && StreamPass("Read on a notify event", dll, logger, notify);
    dll.uninitialize(true);
    CloseHandle(notify);

    if (logger.Errors() != 0) {
        std::fprintf(stderr, "%d errors logged\n", logger.Errors());
        ok = false;
    }

    // The object was built on the first call and holds the storage until the
    // DLL is unloaded, when its destructor frees it.
    const std::int64_t privateLoaded = PrivateBytes();
    if (!FreeLibrary(module)) {
        std::fprintf(stderr, "FreeLibrary failed: %lu\n", GetLastError());
        return 1;
    }
    if (GetModuleHandleA("BexoTavRingBuffer.dll") != nullptr) {
        std::fprintf(stderr, "The DLL is still loaded after FreeLibrary\n");
        return 1;
    }
    const std::int64_t privateUnloaded = PrivateBytes();
    std::printf("Private memory: %lld KiB at start, %lld KiB loaded, %lld KiB unloaded\n",
                static_cast<long long>(privateAtStart / 1024),
                static_cast<long long>(privateLoaded / 1024),
                static_cast<long long>(privateUnloaded / 1024));
    if (privateLoaded - privateUnloaded < RingBufferCapacity) {
        std::fprintf(stderr, "The storage was not freed at unload\n");
        ok = false;
    }
    return ok ? 0 : 1;
}

}  // namespace

int main() {
    // The watchdog: a hang anywhere ends the program with a failure.
    std::thread([] {
        Sleep(60000);
        std::fprintf(stderr, "Timed out after 60 s\n");
        std::fflush(stderr);
        ExitProcess(2);
    }).detach();
    const int result = Run();
    std::printf("%s\n", result == 0 ? "PASSED" : "FAILED");
    return result;
}
