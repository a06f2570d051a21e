/*
 * Turns HRESULTs into text for error messages: HresultText looks the code up in a fixed table of
 * names, and CallFailed puts the failed call in front and adds a hint where access was denied.
 * Neither throws on an unknown code, which is shown as its number alone.
 */
#include "capture/WasapiError.h"

#include <audioclient.h>

#include <cstdio>

namespace Tavstream {

namespace {

// One table row; the name points to a string literal, so nothing has to be freed.
struct Named {
    HRESULT result;
    const char* name;
};

// The # operator takes the argument as spelled, so the text is the constant's name while the first
// field gets its value.
#define TAV_NAMED(code) \
    { code, #code }
// What the enumerator, the endpoints and the capture client return.
const Named Names[] = {
    TAV_NAMED(E_FAIL),
    TAV_NAMED(E_INVALIDARG),
    TAV_NAMED(E_OUTOFMEMORY),
    TAV_NAMED(E_POINTER),
    TAV_NAMED(E_NOINTERFACE),
    TAV_NAMED(E_NOTIMPL),
    TAV_NAMED(E_ACCESSDENIED),
    {HRESULT_FROM_WIN32(ERROR_NOT_FOUND), "E_NOTFOUND"},
    TAV_NAMED(REGDB_E_CLASSNOTREG),
    TAV_NAMED(CO_E_NOTINITIALIZED),
    TAV_NAMED(RPC_E_CHANGED_MODE),
    TAV_NAMED(AUDCLNT_E_NOT_INITIALIZED),
    TAV_NAMED(AUDCLNT_E_ALREADY_INITIALIZED),
    TAV_NAMED(AUDCLNT_E_WRONG_ENDPOINT_TYPE),
    TAV_NAMED(AUDCLNT_E_DEVICE_INVALIDATED),
    TAV_NAMED(AUDCLNT_E_NOT_STOPPED),
    TAV_NAMED(AUDCLNT_E_BUFFER_TOO_LARGE),
    TAV_NAMED(AUDCLNT_E_OUT_OF_ORDER),
    TAV_NAMED(AUDCLNT_E_UNSUPPORTED_FORMAT),
    TAV_NAMED(AUDCLNT_E_INVALID_SIZE),
    TAV_NAMED(AUDCLNT_E_DEVICE_IN_USE),
    TAV_NAMED(AUDCLNT_E_BUFFER_OPERATION_PENDING),
    TAV_NAMED(AUDCLNT_E_THREAD_NOT_REGISTERED),
    TAV_NAMED(AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED),
    TAV_NAMED(AUDCLNT_E_ENDPOINT_CREATE_FAILED),
    TAV_NAMED(AUDCLNT_E_SERVICE_NOT_RUNNING),
    TAV_NAMED(AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED),
    TAV_NAMED(AUDCLNT_E_EXCLUSIVE_MODE_ONLY),
    TAV_NAMED(AUDCLNT_E_BUFDURATION_PERIOD_NOT_EQUAL),
    TAV_NAMED(AUDCLNT_E_EVENTHANDLE_NOT_SET),
    TAV_NAMED(AUDCLNT_E_INCORRECT_BUFFER_SIZE),
    TAV_NAMED(AUDCLNT_E_BUFFER_SIZE_ERROR),
    TAV_NAMED(AUDCLNT_E_CPUUSAGE_EXCEEDED),
    TAV_NAMED(AUDCLNT_E_BUFFER_ERROR),
    TAV_NAMED(AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED),
    TAV_NAMED(AUDCLNT_E_INVALID_DEVICE_PERIOD),
};
#undef TAV_NAMED

}  // namespace

std::string HresultText(HRESULT result) {
    // "0x", eight digits and the null take 11 characters. The cast to unsigned long matches %lX
    // and prints a negative HRESULT as its bit pattern.
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
    // A linear search is enough for a short table used for messages. E_INVALIDARG gives
    // "E_INVALIDARG (0x80070057)".
    for (const Named& named : Names) {
        if (named.result == result) {
            return std::string(named.name) + " (" + number + ")";
        }
    }
    return number;
}

std::string CallFailed(const char* call, HRESULT result) {
    std::string text = std::string(call) + " failed: " + HresultText(result);
    // The hint depends on the code alone, so it follows any call that was denied, not just the
    // opening of a device.
    if (result == E_ACCESSDENIED) {
        // Windows 10 and later deny the microphone to desktop programs that
        // its privacy settings do not let in.
        text += "; Windows' privacy settings may deny desktop programs the microphone";
    }
    return text;
}

}  // namespace Tavstream
