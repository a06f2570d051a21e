// The one event wrapper of the tests: an event that a test owns, made with
// its kind and closed with the test.
//
// TestEvent makes it as a host does, so that the library gets what hosts
// give it: a kernel event (CreateEventA) on Windows, the library's own event
// API on Linux. The platform layer's tests use the same wrapper over the
// layer's calls (BasicTestEvent<their Api>).
#ifndef BEXO_TAV_TESTS_TEST_EVENT_H
#define BEXO_TAV_TESTS_TEST_EVENT_H

#include <TavRingBuffer.h>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace BexoTests {

// Events as a host makes and uses them.
struct HostEvents {
#if defined(_WIN32)
    static void* Create(bool manualReset) {
        return CreateEventA(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr);
    }
    static void Close(void* event) { CloseHandle(event); }
    static void Set(void* event) { SetEvent(event); }
    static bool Wait(void* event, int timeoutMs) {
        return WaitForSingleObject(event, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
    }
#else
    static void* Create(bool manualReset) { return TavEventCreate(manualReset); }
    static void Close(void* event) { TavEventDestroy(event); }
    static void Set(void* event) { TavEventSet(event); }
    static bool Wait(void* event, int timeoutMs) { return TavEventWait(event, timeoutMs) == 1; }
#endif
};

// Api has static Create(bool manualReset), Close, Set and Wait(handle,
// timeoutMs) returning true when signalled.
template <typename Api>
class BasicTestEvent {
public:
    explicit BasicTestEvent(bool manualReset = false)
        : _manualReset(manualReset), _handle(Api::Create(manualReset)) {}
    ~BasicTestEvent() { Api::Close(_handle); }
    BasicTestEvent(const BasicTestEvent&) = delete;
    BasicTestEvent& operator=(const BasicTestEvent&) = delete;

    void* Handle() const { return _handle; }
    bool ManualReset() const { return _manualReset; }

    // True when the event is signalled within timeoutMs; consumes an
    // auto-reset event's signal.
    bool Wait(int timeoutMs) { return Api::Wait(_handle, timeoutMs); }

    bool IsSignalled() { return Wait(0); }

    // Looks without consuming: an auto-reset event's signal that the look
    // took is given back. Only for a test whose other threads leave the
    // event alone meanwhile.
    bool Peek() {
        const bool signalled = Wait(0);
        if (signalled && !_manualReset) {
            Api::Set(_handle);
        }
        return signalled;
    }

private:
    bool _manualReset;
    void* _handle;
};

using TestEvent = BasicTestEvent<HostEvents>;

}  // namespace BexoTests

#endif  // BEXO_TAV_TESTS_TEST_EVENT_H
