// A notify event as a host would make it: a kernel event on Windows, the
// library's own event API on Linux.
#ifndef BEXO_TAV_TESTS_TEST_EVENT_H
#define BEXO_TAV_TESTS_TEST_EVENT_H

#include <TavRingBuffer.h>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace BexoTests {

class TestEvent {
public:
    explicit TestEvent(bool manualReset = false) {
#if defined(_WIN32)
        _handle = CreateEventA(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr);
#else
        _handle = TavEventCreate(manualReset);
#endif
    }
    ~TestEvent() {
#if defined(_WIN32)
        CloseHandle(_handle);
#else
        TavEventDestroy(_handle);
#endif
    }
    TestEvent(const TestEvent&) = delete;
    TestEvent& operator=(const TestEvent&) = delete;

    void* Handle() const { return _handle; }

    // True when the event is signalled within timeoutMs; consumes an
    // auto-reset event's signal.
    bool Wait(int timeoutMs) {
#if defined(_WIN32)
        return WaitForSingleObject(_handle, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
#else
        return TavEventWait(_handle, timeoutMs) == 1;
#endif
    }

    bool IsSignalled() { return Wait(0); }

private:
    void* _handle;
};

}  // namespace BexoTests

#endif  // BEXO_TAV_TESTS_TEST_EVENT_H
