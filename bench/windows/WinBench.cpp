// The Windows DLL's own figures, run under Wine by scripts/bench: one-thread
// Write then Read, 640 B pairs against a CRITICAL_SECTION ring, and wake-up
// latency with Read2 and with the Reader's kernel event, against memcpy and a
// bare event or condition-variable ping.
// Google Benchmark is not built for mingw, so this times by hand with
// QueryPerformanceCounter. Prints one JSON object.
#include <windows.h>

#include <TavRingBuffer.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../CondvarPing.h"

using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::IRingBuffer;
using Velmor::Capture::Internal::LogLevel;
using Velmor::Capture::Internal::RingBufferCapacity;
using Velmor::Capture::Internal::TavRingBuffer;

namespace {

double Seconds() {
    static const double frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return static_cast<double>(value.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency;
}

// The Reader and the Writer on two CPUs of their own, as on Linux.
DWORD_PTR mainCpu = 0;
DWORD_PTR otherCpu = 0;

void PickCpus() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    std::vector<DWORD_PTR> allowed;
    for (int bit = 0; bit < static_cast<int>(sizeof(DWORD_PTR) * 8); ++bit) {
        if (process & (DWORD_PTR{1} << bit)) {
            allowed.push_back(DWORD_PTR{1} << bit);
        }
    }
    if (allowed.size() >= 2) {
        mainCpu = allowed.front();
        otherCpu = allowed[allowed.size() / 2];
        SetThreadAffinityMask(GetCurrentThread(), mainCpu);
    }
}

void PinOtherThread() {
    if (otherCpu != 0) {
        SetThreadAffinityMask(GetCurrentThread(), otherCpu);
    }
}

// Our own object with both roles started; notifyEvent, if given, is the
// Reader's, and the blocking read then waits on it between Reads; logger, if
// given, is the Reader's and hears every message.
class TavRing {
public:
    explicit TavRing(void* notifyEvent = nullptr, ILogger* logger = nullptr)
        : _ring(_object), _notifyEvent(notifyEvent), _logger(logger) {
        _ring.Initialize(notifyEvent, true, logger);
        _ring.Initialize(nullptr, false, nullptr);
    }
    ~TavRing() {
        _ring.Uninitialize(false);
        _ring.Uninitialize(true);
    }
    TavRing(const TavRing&) = delete;
    TavRing& operator=(const TavRing&) = delete;

    int Write(const char* data, int bytes) { return _ring.Write(data, bytes); }
    int Read(char* data, int bytes) { return _ring.Read(data, bytes, _logger); }
    int ReadBlocking(char* data, int bytes) {
        if (_notifyEvent == nullptr) {
            return _ring.Read2(data, bytes, _logger);
        }
        for (;;) {
            const int got = _ring.Read(data, bytes, _logger);
            if (got != 0) {
                return got;
            }
            WaitForSingleObject(_notifyEvent, INFINITE);
        }
    }

private:
    TavRingBuffer _object;
    IRingBuffer& _ring;
    void* _notifyEvent;
    ILogger* _logger;
};

class TavExports {
public:
    TavExports() {
        ::Initialize(true, nullptr);
        ::Initialize(false, nullptr);
    }
    ~TavExports() {
        ::Uninitialize(false);
        ::Uninitialize(true);
    }
    TavExports(const TavExports&) = delete;
    TavExports& operator=(const TavExports&) = delete;

    int Write(const char* data, int bytes) { return ::Write(data, bytes); }
    int Read(char* data, int bytes) { return ::Read(data, bytes, nullptr); }
};

// The two copies any copying ring makes, with no bookkeeping.
class MemcpyLimit {
public:
    MemcpyLimit() : _storage(RingBufferCapacity) {}

    int Write(const char* data, int bytes) {
        _offset = bytes > RingBufferCapacity - _offset ? 0 : _offset;
        std::memcpy(_storage.data() + _offset, data, bytes);
        return bytes;
    }
    int Read(char* data, int bytes) {
        std::memcpy(data, _storage.data() + _offset, bytes);
        _offset += bytes;
        return bytes;
    }

private:
    std::vector<char> _storage;
    int _offset = 0;
};

// The logged pair: the Reader's logger discards every message, so every
// Write and Read builds its trace line and makes its Log call.
class DiscardLogger final : public ILogger {
public:
    int Log(LogLevel, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
            int) override {
        return 0;
    }
};

struct OwnedDiscardLogger {
    DiscardLogger logger;
};

class LoggedTavRing : private OwnedDiscardLogger, public TavRing {
public:
    LoggedTavRing() : OwnedDiscardLogger(), TavRing(nullptr, &logger) {}
};

// What the logged pair is held against: the same copies, in one or two
// pieces, and the same 64-bit totals, under a CRITICAL_SECTION, with no
// events and no messages.
constexpr int kPairBytes = 640;

class CriticalSectionRing {
public:
    CriticalSectionRing() : _storage(RingBufferCapacity) { InitializeCriticalSection(&_section); }
    ~CriticalSectionRing() { DeleteCriticalSection(&_section); }
    CriticalSectionRing(const CriticalSectionRing&) = delete;
    CriticalSectionRing& operator=(const CriticalSectionRing&) = delete;

    int Write(const char* data, int bytes) {
        EnterCriticalSection(&_section);
        const int first = std::min(bytes, RingBufferCapacity - _writePosition);
        std::memcpy(_storage.data() + _writePosition, data, first);
        std::memcpy(_storage.data(), data + first, bytes - first);
        _writePosition = first < bytes ? bytes - first : _writePosition + bytes;
        _size += bytes;
        LeaveCriticalSection(&_section);
        return bytes;
    }
    int Read(char* data, int bytes) {
        EnterCriticalSection(&_section);
        const std::int64_t available = _size - _readPosition;
        const int count = available < bytes ? static_cast<int>(available) : bytes;
        const int offset = static_cast<int>(_readPosition % RingBufferCapacity);
        const int first = std::min(count, RingBufferCapacity - offset);
        std::memcpy(data, _storage.data() + offset, first);
        std::memcpy(data + first, _storage.data(), count - first);
        _readPosition += count;
        LeaveCriticalSection(&_section);
        return count;
    }

private:
    CRITICAL_SECTION _section;
    std::vector<char> _storage;
    int _writePosition = 0;
    std::int64_t _size = 0;
    std::int64_t _readPosition = 0;
};

// ns per call of fn over about seconds.
template <class Fn>
double OneRun(Fn fn, double seconds) {
    long long count = 0;
    const double start = Seconds();
    double now = start;
    while (now - start < seconds) {
        for (int i = 0; i < 100; ++i) {
            fn();
        }
        count += 100;
        now = Seconds();
    }
    return (now - start) * 1e9 / static_cast<double>(count);
}

double Median(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// ns per call of fn, the median of three runs of about 0.2 s each.
template <class Fn>
double PerCall(Fn fn) {
    return Median({OneRun(fn, 0.2), OneRun(fn, 0.2), OneRun(fn, 0.2)});
}

// ns per Write+Read pair of bytes bytes.
template <class Ring>
double WriteThenRead(int bytes) {
    Ring ring;
    std::vector<char> in(bytes, 'a');
    std::vector<char> out(bytes);
    // One lap of the storage first, so that every page is touched.
    for (int done = 0; done < RingBufferCapacity; done += bytes) {
        ring.Write(in.data(), bytes);
        ring.Read(out.data(), bytes);
    }
    return PerCall([&] {
        ring.Write(in.data(), bytes);
        ring.Read(out.data(), bytes);
    });
}

// ns per Read of bytes bytes, the ring refilled with one Write of its whole
// capacity whenever it runs dry: that Write's kernel call is spread over
// thousands of Reads, so the Read and its trace line are what is timed.
template <class Ring>
double ReadsFromFull(int bytes) {
    Ring ring;
    std::vector<char> in(RingBufferCapacity, 'a');
    std::vector<char> out(bytes);
    int left = 0;
    return PerCall([&] {
        if (left < bytes) {
            ring.Write(in.data(), RingBufferCapacity);
            left = RingBufferCapacity;
        }
        left -= ring.Read(out.data(), bytes);
    });
}

std::string LoggedReads() {
    std::string rows;
    for (const auto& [name, ns] :
         {std::make_pair("tav", ReadsFromFull<TavRing>(kPairBytes)),
          std::make_pair("tav-logged", ReadsFromFull<LoggedTavRing>(kPairBytes)),
          std::make_pair("critical-section", ReadsFromFull<CriticalSectionRing>(kPairBytes))}) {
        char text[160];
        std::snprintf(text, sizeof text, "%s{\"ring\": \"%s\", \"bytes\": %d, \"ns\": %.3f}",
                      rows.empty() ? "" : ", ", name, kPairBytes, ns);
        rows += text;
    }
    return rows;
}

// What a transfer may cost in kernel32 calls: Write sets the Reader's event
// when it gave one, and the data event while a Read2 waits; every operation
// enters and leaves the critical section.
std::string KernelCalls() {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const double setEvent = PerCall([event] { SetEvent(event); });
    CloseHandle(event);
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    const double enterLeave = PerCall([&section] {
        EnterCriticalSection(&section);
        LeaveCriticalSection(&section);
    });
    DeleteCriticalSection(&section);
    char text[200];
    std::snprintf(text, sizeof text,
                  "{\"call\": \"SetEvent\", \"ns\": %.3f}, "
                  "{\"call\": \"EnterCriticalSection + LeaveCriticalSection\", \"ns\": %.3f}",
                  setEvent, enterLeave);
    return text;
}

// The limits of a wake-up: a bare kernel event and a bare condition variable.
class EventPing {
public:
    EventPing() : _event(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
    ~EventPing() { CloseHandle(_event); }
    EventPing(const EventPing&) = delete;
    EventPing& operator=(const EventPing&) = delete;

    int Write(const char* data, int bytes) {
        std::memcpy(&_stamp, data, sizeof _stamp);
        SetEvent(_event);
        return bytes;
    }
    int ReadBlocking(char* data, int bytes) {
        WaitForSingleObject(_event, INFINITE);
        std::memcpy(data, &_stamp, sizeof _stamp);
        return bytes;
    }

private:
    HANDLE _event;
    double _stamp = 0;
};

// The Reader's own auto-reset kernel event, made before the ring starts and
// closed after it stops.
struct OwnedEvent {
    OwnedEvent() : handle(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
    ~OwnedEvent() { CloseHandle(handle); }
    OwnedEvent(const OwnedEvent&) = delete;
    OwnedEvent& operator=(const OwnedEvent&) = delete;
    HANDLE handle;
};

class TavEventRing : private OwnedEvent, public TavRing {
public:
    TavEventRing() : OwnedEvent(), TavRing(handle) {}
};

constexpr int kBlockBytes = 640;

// Appends count wake-ups, in µs, of a fresh Ring: the Writer stamps the time
// into a block after a pause that lets the Reader fall asleep.
template <class Ring>
void WakeUps(std::vector<double>& latencies, int count) {
    Ring ring;
    std::atomic<int> done{0};
    std::thread reader([&] {
        PinOtherThread();
        std::vector<char> block(kBlockBytes);
        for (int i = 0; i < count; ++i) {
            ring.ReadBlocking(block.data(), kBlockBytes);
            const double now = Seconds();
            double stamp;
            std::memcpy(&stamp, block.data(), sizeof stamp);
            latencies.push_back((now - stamp) * 1e6);
            done.store(i + 1, std::memory_order_release);
        }
    });
    std::vector<char> block(kBlockBytes);
    for (int i = 0; i < count; ++i) {
        while (done.load(std::memory_order_acquire) < i) {
        }
        const double until = Seconds() + 200e-6;
        while (Seconds() < until) {
        }
        const double stamp = Seconds();
        std::memcpy(block.data(), &stamp, sizeof stamp);
        ring.Write(block.data(), kBlockBytes);
    }
    reader.join();
}

std::string Percentiles(const char* name, std::vector<double>& latencies) {
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double fraction) {
        return latencies[static_cast<std::size_t>(fraction *
                                                  static_cast<double>(latencies.size() - 1))];
    };
    char text[160];
    std::snprintf(text, sizeof text, "{\"ring\": \"%s\", \"p50_us\": %.3f, \"p99_us\": %.3f}", name,
                  at(0.50), at(0.99));
    return text;
}

// --- 640 B pairs against the CRITICAL_SECTION ring ----------------------
// Write then Read2 with the block already there: Read2 never waits.
class TavRingRead2 : public TavRing {
public:
    int Read(char* data, int bytes) { return ReadBlocking(data, bytes); }
};

// ns per 640 B Write+Read pair of each, the median of 9 rounds in which the
// three take turns, so that a change of the machine's load falls on all alike.
std::string CriticalSectionPairs() {
    TavRing tav;
    TavRingRead2 tavRead2;
    CriticalSectionRing section;
    std::vector<char> in(kBlockBytes, 'a');
    std::vector<char> out(kBlockBytes);
    const auto pair = [&](auto& ring) {
        return [&] {
            ring.Write(in.data(), kBlockBytes);
            ring.Read(out.data(), kBlockBytes);
        };
    };
    // One lap of the storage first, so that every page is touched.
    for (int done = 0; done < RingBufferCapacity; done += kBlockBytes) {
        pair(tav)();
        pair(tavRead2)();
        pair(section)();
    }
    std::vector<double> read, read2, bare;
    for (int round = 0; round < 9; ++round) {
        read.push_back(OneRun(pair(tav), 0.05));
        read2.push_back(OneRun(pair(tavRead2), 0.05));
        bare.push_back(OneRun(pair(section), 0.05));
    }
    char text[300];
    std::snprintf(text, sizeof text,
                  "{\"pair\": \"tav-read\", \"ns\": %.3f}, "
                  "{\"pair\": \"tav-read2\", \"ns\": %.3f}, "
                  "{\"pair\": \"critical-section\", \"ns\": %.3f}",
                  Median(read), Median(read2), Median(bare));
    return text;
}

// --- The status snapshot, the reporting read and the pace of silence ---------
// ns per TavGetStatus, and per 640 B Write+Read2 and Write+TavRead2Ex pair
// through the exports (the data there, so no call waits), the median of 9
// rounds in which they take turns.
std::string StatusFigures() {
    TavExports exports;
    std::vector<char> in(kBlockBytes, 'a');
    std::vector<char> out(kBlockBytes);
    TavStatus status{};
    TavReadInfo info{};
    const auto getStatus = [&] {
        status.structSize = sizeof status;
        TavGetStatus(&status);
    };
    const auto read2 = [&] {
        ::Write(in.data(), kBlockBytes);
        ::Read2(out.data(), kBlockBytes, nullptr);
    };
    const auto read2Ex = [&] {
        ::Write(in.data(), kBlockBytes);
        info.structSize = sizeof info;
        TavRead2Ex(out.data(), kBlockBytes, 1000, &info, nullptr);
    };
    for (int done = 0; done < RingBufferCapacity; done += kBlockBytes) {
        read2();
    }
    std::vector<double> get, plain, reported;
    for (int round = 0; round < 9; ++round) {
        get.push_back(OneRun(getStatus, 0.05));
        plain.push_back(OneRun(read2, 0.05));
        reported.push_back(OneRun(read2Ex, 0.05));
    }
    char text[300];
    std::snprintf(text, sizeof text,
                  "{\"call\": \"get\", \"ns\": %.3f}, {\"call\": \"read2\", \"ns\": %.3f}, "
                  "{\"call\": \"read2ex\", \"ns\": %.3f}",
                  Median(get), Median(plain), Median(reported));
    return text;
}

// Read2 with no Writer, called in a loop for a second with each count: the
// bytes per millisecond the Reader got (32 is the stream's rate).
std::string SilencePace() {
    std::string rows;
    for (const int bytes : {1, 16, 100, 640}) {
        TavRingBuffer ring;
        ring.Initialize(nullptr, true, nullptr);
        std::vector<char> out(bytes);
        long long delivered = 0;
        const double start = Seconds();
        double now = start;
        while (now - start < 1.0) {
            delivered += ring.Read2(out.data(), bytes, nullptr);
            now = Seconds();
        }
        ring.Uninitialize(true);
        char text[100];
        std::snprintf(text, sizeof text, "%s{\"bytes\": %d, \"bytes_per_ms\": %.3f}",
                      rows.empty() ? "" : ", ", bytes,
                      static_cast<double>(delivered) / ((now - start) * 1000));
        rows += text;
    }
    return rows;
}

}  // namespace

int main() {
    PickCpus();
    std::string single;
    const auto add = [&single](const char* name, int bytes, double ns) {
        char text[160];
        std::snprintf(text, sizeof text, "%s{\"ring\": \"%s\", \"bytes\": %d, \"ns\": %.3f}",
                      single.empty() ? "" : ", ", name, bytes, ns);
        single += text;
    };
    for (const int bytes : {32, 640, 65536}) {
        add("tav", bytes, WriteThenRead<TavRing>(bytes));
        add("tav-exports", bytes, WriteThenRead<TavExports>(bytes));
        add("memcpy", bytes, WriteThenRead<MemcpyLimit>(bytes));
    }
    // The logged pair beside a plain locked ring making the same copies.
    for (const int bytes : {32, 640, 65536}) {
        add("tav-logged", bytes, WriteThenRead<LoggedTavRing>(bytes));
        add("critical-section", bytes, WriteThenRead<CriticalSectionRing>(bytes));
    }

    // Rounds in turn, so that a change of load falls on every reader alike.
    constexpr int kRounds = 20;
    constexpr int kPerRound = 500;
    std::vector<double> read2, event, kernel, condvar;
    for (auto* latencies : {&read2, &event, &kernel, &condvar}) {
        latencies->reserve(kRounds * kPerRound);
    }
    for (int round = 0; round < kRounds; ++round) {
        WakeUps<TavRing>(read2, kPerRound);
        WakeUps<TavEventRing>(event, kPerRound);
        WakeUps<EventPing>(kernel, kPerRound);
        WakeUps<bench::CondvarPing>(condvar, kPerRound);
    }
    const std::string pairs = CriticalSectionPairs();
    const std::string status = StatusFigures();
    const std::string pace = SilencePace();
    std::printf(
        "{\"single\": [%s],\n \"reads\": [%s],\n \"calls\": [%s],\n \"pairs\": [%s],\n"
        " \"status\": [%s],\n \"pace\": [%s],\n \"wakeup\": [%s, %s, %s, %s]}\n",
        single.c_str(), LoggedReads().c_str(), KernelCalls().c_str(), pairs.c_str(), status.c_str(),
        pace.c_str(), Percentiles("tav-read2", read2).c_str(),
        Percentiles("tav-event", event).c_str(), Percentiles("win32-event", kernel).c_str(),
        Percentiles("condvar", condvar).c_str());
    return 0;
}
