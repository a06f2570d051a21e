// A Windows host as Microsoft's toolchain builds one: Microsoft's C++ ABI
// (Clang in MSVC mode), linked by lld-link with its defaults, SAFESEH
// included, against the SDK's import library BexoTavRingBuffer.lib. There is
// no Microsoft runtime on these machines, so it has none: its own entry point,
// only kernel32, and the few helpers the compiler may call. Its loggers are
// classes of that ABI (Log a thiscall virtual), as an MSVC host's would be.
//
// It checks the DLL's version, the lifecycle messages and their labels,
// refusals, and a Writer thread streaming to the Reader through Read2 and
// through Read with a notify event, byte for byte. It prints what it
// checked; exit code 0 when all held.
//
// Built twice: with the C calling convention as the default, and with stdcall
// (/Gz) as the default, where only the header's __cdecl makes the exports
// link and run.
#include <TavRingBuffer.h>

using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::LogLevel;
using Velmor::Capture::Internal::RingBufferCapacity;

// --- kernel32, declared here: no Windows headers either -------------------
typedef unsigned long DWORD;  // 32 bits on Windows
typedef DWORD(__stdcall* ThreadStart)(void* parameter);

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(DWORD which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, DWORD bytes,
                                              DWORD* written, void* overlapped);
__declspec(dllimport) void* __stdcall CreateThread(void* security, DWORD stackSize,
                                                   ThreadStart start, void* parameter, DWORD flags,
                                                   DWORD* threadId);
__declspec(dllimport) DWORD __stdcall WaitForSingleObject(void* handle, DWORD milliseconds);
__declspec(dllimport) int __stdcall GetExitCodeThread(void* thread, DWORD* exitCode);
__declspec(dllimport) void* __stdcall CreateEventA(void* security, int manualReset,
                                                   int initialState, const char* name);
__declspec(dllimport) int __stdcall CloseHandle(void* handle);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned exitCode);
}

const DWORD StdOutputHandle = static_cast<DWORD>(-11);
const DWORD WaitObject0 = 0;

// --- What the compiler may call without a C runtime ---------------------
// Always __cdecl, as the compiler calls them, whatever the default.
typedef decltype(sizeof(0)) SizeT;

extern "C" void* __cdecl memset(void* destination, int value, SizeT count) {
    unsigned char* d = static_cast<unsigned char*>(destination);
    for (SizeT i = 0; i < count; ++i)
        d[i] = static_cast<unsigned char>(value);
    return destination;
}

extern "C" void* __cdecl memcpy(void* destination, const void* source, SizeT count) {
    unsigned char* d = static_cast<unsigned char*>(destination);
    const unsigned char* s = static_cast<const unsigned char*>(source);
    for (SizeT i = 0; i < count; ++i)
        d[i] = s[i];
    return destination;
}

// Called from the table of an abstract class if a pure virtual ever ran.
extern "C" int __cdecl _purecall() { ExitProcess(3); }

// --- The build's default convention, seen on a function declared without one

// Only declared: its type is all that is looked at.
int DefaultConventionProbe(int value);

namespace {

template <typename A, typename B>
struct IsSame {
    static const bool value = false;
};
template <typename A>
struct IsSame<A, A> {
    static const bool value = true;
};

#if defined(BEXO_HOST_DEFAULT_STDCALL)
static_assert(IsSame<decltype(&DefaultConventionProbe), int(__stdcall*)(int)>::value,
              "this variant is built with stdcall as the default convention");
const char* const DefaultConvention = "stdcall";
#else
static_assert(IsSame<decltype(&DefaultConventionProbe), int(__cdecl*)(int)>::value,
              "this variant is built with cdecl as the default convention");
const char* const DefaultConvention = "cdecl";
#endif
static_assert(IsSame<decltype(&::Write), int(__cdecl*)(const char*, int)>::value,
              "the header declares the exports __cdecl");

// --- Output -----------------------------------------------------------------

void Print(const char* text) {
    DWORD length = 0;
    while (text[length] != 0)
        ++length;
    DWORD written = 0;
    WriteFile(GetStdHandle(StdOutputHandle), text, length, &written, nullptr);
}

void PrintNumber(unsigned value) {
    char digits[12];
    int at = sizeof(digits) - 1;
    digits[at] = 0;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Print(digits + at);
}

void PrintWide(const wchar_t* text) {
    char narrow[2] = {0, 0};
    for (; *text != 0; ++text) {
        narrow[0] = *text < 128 ? static_cast<char>(*text) : '?';
        Print(narrow);
    }
}

int failures = 0;

bool Check(bool ok, const char* what) {
    if (!ok) {
        Print("msvc-host: FAILED: ");
        Print(what);
        Print("\n");
        ++failures;
    }
    return ok;
}

bool SameText(const wchar_t* a, const wchar_t* b) {
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// --- Loggers ------------------------------------------------------------------

const int MessageLength = 160;
const int MaxMessages = 8;

struct Message {
    int level;
    int line;
    wchar_t module[MessageLength];
    wchar_t text[MessageLength];
    wchar_t className[MessageLength];
    wchar_t function[MessageLength];
};

// Copied, since the strings live only until Log returns; a longer one is cut
// and then compares unequal.
void CopyText(wchar_t (&to)[MessageLength], const wchar_t* from) {
    int i = 0;
    for (; from != nullptr && from[i] != 0 && i < MessageLength - 1; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// In static storage: a few kilobytes on the stack would need the runtime's
// stack probe.
Message recorded[MaxMessages];

// Keeps every message of one step, for the single-threaded checks.
class RecordingLogger : public ILogger {
public:
    int Log(LogLevel level, const wchar_t* moduleName, const wchar_t* message,
            const wchar_t* className, const wchar_t* functionName, int line) override {
        if (_count < MaxMessages) {
            Message& m = recorded[_count];
            m.level = static_cast<int>(level);
            m.line = line;
            CopyText(m.module, moduleName);
            CopyText(m.text, message);
            CopyText(m.className, className);
            CopyText(m.function, functionName);
        }
        ++_count;
        return 0;
    }
    int Count() const { return _count; }
    void Clear() { _count = 0; }

private:
    int _count = 0;
};

// Used by both threads while streaming, so it only counts, atomically.
class CountingLogger : public ILogger {
public:
    int Log(LogLevel level, const wchar_t* moduleName, const wchar_t*, const wchar_t* className,
            const wchar_t*, int) override {
        __atomic_fetch_add(&_messages, 1, __ATOMIC_RELAXED);
        if (level == LogLevel::Error)
            __atomic_fetch_add(&_errors, 1, __ATOMIC_RELAXED);
        if ((level != LogLevel::Error && level != LogLevel::Info) ||
            !SameText(moduleName, L"BexoAudio") || !SameText(className, L"TavRingBuffer"))
            __atomic_fetch_add(&_badLabels, 1, __ATOMIC_RELAXED);
        return 0;
    }
    int Messages() const { return __atomic_load_n(&_messages, __ATOMIC_RELAXED); }
    int Errors() const { return __atomic_load_n(&_errors, __ATOMIC_RELAXED); }
    int BadLabels() const { return __atomic_load_n(&_badLabels, __ATOMIC_RELAXED); }

private:
    int _messages = 0;
    int _errors = 0;
    int _badLabels = 0;
};

// --- Lifecycle and refusals -------------------------------------------------

const int Error = 0;
const int Info = 2;

struct Expected {
    int level;
    const wchar_t* function;
    const wchar_t* text;
};

// The messages a step logged, in order, each with the library's labels.
template <int N>
void ExpectMessages(RecordingLogger& logger, const Expected (&expected)[N], const char* step) {
    bool ok = Check(logger.Count() == N, step);
    for (int i = 0; ok && i < N; ++i) {
        const Message& m = recorded[i];
        ok = Check(m.level == expected[i].level && SameText(m.function, expected[i].function) &&
                       SameText(m.text, expected[i].text),
                   step) &&
             Check(SameText(m.module, L"BexoAudio") && SameText(m.className, L"TavRingBuffer") &&
                       m.line > 0,
                   step);
        if (!ok) {
            Print("  got: ");
            PrintWide(m.function);
            Print(": ");
            PrintWide(m.text);
            Print("\n");
        }
    }
    logger.Clear();
}

char block[640];
char out[1280];

void CheckLifecycle() {
    const int before = failures;
    RecordingLogger logger;
    for (int i = 0; i < 640; ++i)
        block[i] = static_cast<char>(i * 7 + 1);

    Check(Initialize(true, &logger), "Reader start returns true");
    static const Expected readerStart[] = {
        {Info, L"TavInitialize", L"Initializing TavRingBuffer by Reader..."},
        {Info, L"TavInitialize", L"TavRingBuffer initialized by Reader."},
    };
    ExpectMessages(logger, readerStart, "Reader start messages");

    // The Writer's messages go to the logger the Reader stored.
    Check(Initialize(false, nullptr), "Writer start returns true");
    static const Expected writerStart[] = {
        {Info, L"TavInitialize", L"Initializing TavRingBuffer by Writer..."},
        {Info, L"TavInitialize", L"TavRingBuffer already initialized by Reader."},
        {Info, L"TavInitialize", L"TavRingBuffer initialized by Writer."},
    };
    ExpectMessages(logger, writerStart, "Writer start messages");

    Check(Write(block, 640) == 640, "Write returns 640");
    static const Expected write[] = {
        {Info, L"TavWrite",
         L"Bytes written: 640, _capacity: 5760000, bytesToWrite: 640, _size: 640, "
         L"_writePosition: 640, _readPosition: 0"},
    };
    ExpectMessages(logger, write, "Write trace line");

    bool same = Read(out, 1280, &logger) == 640;
    for (int i = 0; same && i < 640; ++i)
        same = out[i] == block[i];
    Check(same, "Read returns the 640 bytes written");
    static const Expected read[] = {
        {Info, L"TavRead", L"Not enough data."},
        {Info, L"TavRead",
         L"Bytes read: 1280, _capacity: 5760000, bytesToRead: 640, _size : 640, "
         L"_writePosition: 640, _readPosition: 640"},
    };
    ExpectMessages(logger, read, "Read messages");

    Uninitialize(false);
    static const Expected writerStop[] = {
        {Info, L"Uninitialize", L"Uninitializing TavRingBuffer by Writer..."},
        {Info, L"Uninitialize", L"TavRingBuffer uninitialized by Writer."},
    };
    ExpectMessages(logger, writerStop, "Writer stop messages");

    Uninitialize(true);
    static const Expected readerStop[] = {
        {Info, L"Uninitialize", L"Uninitializing TavRingBuffer by Reader..."},
        {Info, L"Uninitialize", L"TavRingBuffer uninitialized by Reader."},
    };
    ExpectMessages(logger, readerStop, "Reader stop messages");

    if (failures == before)
        Print(
            "msvc-host: ok: lifecycle messages with their labels (BexoAudio, TavRingBuffer, "
            "each operation's), the Write and Read trace lines\n");
}

// Refused calls, with the Reader started and the Writer stopped: each
// returns 0 and logs one Error.
struct Refusal {
    const char* what;
    int (*call)(RecordingLogger& logger);
    Expected message;
};

const Refusal refusals[] = {
    {"Write without a Writer",
     [](RecordingLogger&) { return Write(block, 640); },
     {Error, L"TavWrite", L"TavRingBuffer not initialized by Writer."}},
    {"Write of a null pointer",
     [](RecordingLogger&) { return Write(nullptr, 16); },
     {Error, L"TavWrite", L"Invalid argument (data)."}},
    {"Read of a zero count",
     [](RecordingLogger& logger) { return Read(out, 0, &logger); },
     {Error, L"TavRead", L"Invalid argument (bytes)."}},
    {"Read2 of more than the capacity",
     [](RecordingLogger& logger) { return Read2(out, RingBufferCapacity + 1, &logger); },
     {Error, L"TavRead2", L"Invalid argument (bytes)."}},
};

void CheckRefusals() {
    const int before = failures;
    RecordingLogger logger;
    Check(Initialize(true, &logger), "Reader start returns true");
    logger.Clear();
    for (const Refusal& refusal : refusals) {
        Check(refusal.call(logger) == 0, refusal.what);
        const Expected expected[] = {refusal.message};
        ExpectMessages(logger, expected, refusal.what);
    }
    Uninitialize(true);
    if (failures == before)
        Print(
            "msvc-host: ok: refusals (a Write without a Writer, null data, a zero count, a "
            "Read2 above the capacity) return 0 with their Error\n");
}

// --- Streaming from a Writer thread ---------------------------------------

// 1600 blocks of 640 bytes, less than the capacity: nothing is overwritten.
const unsigned StreamLength = 640 * 1600;

// The stream is consecutive 32-bit counters, little-endian: each byte tells
// its own position, so a lost, repeated or reordered byte shows.
char StreamByte(unsigned position) {
    return static_cast<char>(((position / 4) >> (8 * (position % 4))) & 0xFF);
}

char writerBlock[4000];

// Writes the whole stream in ragged blocks, then stops its role.
DWORD __stdcall WriterThread(void*) {
    unsigned position = 0;
    for (unsigned i = 0; position < StreamLength; ++i) {
        unsigned size = 1 + (i * 733) % sizeof(writerBlock);
        if (size > StreamLength - position)
            size = StreamLength - position;
        for (unsigned k = 0; k < size; ++k)
            writerBlock[k] = StreamByte(position + k);
        if (Write(writerBlock, static_cast<int>(size)) != static_cast<int>(size)) {
            // Ends a waiting Read2; the Reader then sees silence and fails.
            Uninitialize(false);
            return 1;
        }
        position += size;
    }
    Uninitialize(false);
    return 0;
}

char readerBlock[640];

bool BlockArrived(unsigned position) {
    for (unsigned k = 0; k < sizeof(readerBlock); ++k) {
        if (readerBlock[k] != StreamByte(position + k))
            return false;
    }
    return true;
}

// The Writer's role is started here, before its thread runs, so that the
// Reader never meets a stream without a Writer (which would be silence).
void* StartWriter() {
    Check(Initialize(false, nullptr), "Writer start returns true");
    void* thread = CreateThread(nullptr, 0, WriterThread, nullptr, 0, nullptr);
    Check(thread != nullptr, "CreateThread");
    return thread;
}

bool JoinWriter(void* thread) {
    DWORD exitCode = 1;
    const bool ok = thread != nullptr && WaitForSingleObject(thread, 60000) == WaitObject0 &&
                    GetExitCodeThread(thread, &exitCode) && exitCode == 0;
    if (thread != nullptr)
        CloseHandle(thread);
    return Check(ok, "the Writer thread wrote the whole stream");
}

bool CheckQuiet(const CountingLogger& logger, const char* what) {
    return Check(logger.Messages() > 0 && logger.Errors() == 0 && logger.BadLabels() == 0, what);
}

void StreamThroughRead2() {
    CountingLogger logger;
    Check(Initialize(true, &logger), "Reader start returns true");
    void* writer = StartWriter();
    unsigned position = 0;
    while (writer != nullptr && position < StreamLength) {
        if (!Check(
                Read2(readerBlock, sizeof(readerBlock), &logger) == 640 && BlockArrived(position),
                "Read2 delivers the stream byte for byte"))
            break;
        position += sizeof(readerBlock);
    }
    const bool joined = JoinWriter(writer);
    Uninitialize(true);
    if (position == StreamLength && joined &&
        CheckQuiet(logger, "Read2 stream: messages without an Error, with the labels")) {
        Print("msvc-host: ok: Read2: ");
        PrintNumber(StreamLength);
        Print(" bytes from a Writer thread (CreateThread) in 640-byte blocks, byte for byte\n");
    }
}

void StreamThroughRead() {
    CountingLogger logger;
    void* notify = CreateEventA(nullptr, 0, 0, nullptr);  // auto-reset
    if (!Check(notify != nullptr, "CreateEventA"))
        return;
    Check(Initialize2(notify, true, &logger), "Reader start with a notify event returns true");
    void* writer = StartWriter();
    unsigned position = 0;
    unsigned waits = 0;
    while (writer != nullptr && position < StreamLength) {
        // All or nothing while the event is stored: too little data gives 0
        // and resets it, and the next Write sets it again.
        const int got = Read(readerBlock, sizeof(readerBlock), &logger);
        if (got == 0) {
            ++waits;
            if (!Check(WaitForSingleObject(notify, 10000) == WaitObject0,
                       "the notify event is set by a Write"))
                break;
            continue;
        }
        if (!Check(got == 640 && BlockArrived(position), "Read delivers the stream byte for byte"))
            break;
        position += sizeof(readerBlock);
    }
    const bool joined = JoinWriter(writer);
    Uninitialize(true);
    CloseHandle(notify);
    if (position == StreamLength && joined &&
        CheckQuiet(logger, "Read stream: messages without an Error, with the labels")) {
        Print("msvc-host: ok: Read with a CreateEventA notify event: ");
        PrintNumber(StreamLength);
        Print(" bytes from a Writer thread, byte for byte; the Reader waited on the event ");
        PrintNumber(waits);
        Print(" times\n");
    }
}

}  // namespace

extern "C" __declspec(noreturn) void __cdecl HostEntry() {
    Print("msvc-host: Microsoft's C++ ABI, ");
    Print(DefaultConvention);
    Print(" as the default calling convention\n");
    if (Check(TavGetVersion() == BEXO_TAV_VERSION, "TavGetVersion is the header's version"))
        Print("msvc-host: ok: TavGetVersion tells the header's version\n");
    CheckLifecycle();
    CheckRefusals();
    StreamThroughRead2();
    StreamThroughRead();
    if (failures != 0) {
        Print("msvc-host: FAILED\n");
        ExitProcess(1);
    }
    Print("msvc-host: passed\n");
    ExitProcess(0);
}
