// The capture endpoints WASAPI offers, as --list-devices numbers them and
// --capture names them: COM's apartment for the thread, the active capture
// endpoints with their friendly names, and the default one.
#ifndef TAVSTREAM_WASAPI_ENDPOINTS_H
#define TAVSTREAM_WASAPI_ENDPOINTS_H

#include <windows.h>
// After windows.h.
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <string>
#include <vector>

namespace Tavstream {

template <typename T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

// COM for the calling thread, in the multithreaded apartment, for as long as
// the object lives: the endpoints' objects are then usable from any thread
// that joins it. Throws std::runtime_error when COM cannot start.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool _joined = false;
};

struct Endpoint {
    std::string name;  // the friendly name, e.g. "Microphone (USB Audio)"
    std::wstring id;
    ComPtr<IMMDevice> device;
};

// E.g. "'In: tavtest' (WASAPI)".
std::string Quoted(const Endpoint& endpoint);

// On a thread with a ComApartment. Throws std::runtime_error, with the call
// that failed and its HRESULT, when the endpoints cannot be listed.
class CaptureEndpoints {
public:
    CaptureEndpoints();

    const std::vector<Endpoint>& All() const { return _all; }
    // Its index in All(), or -1 when there is no default capture endpoint.
    int DefaultIndex() const { return _default; }

    // By its number in --list-devices, its whole name, or a part of it that
    // no other endpoint's name has; the default endpoint for "". Throws
    // BadInput when there is none such.
    const Endpoint& Find(const std::string& wanted) const;

private:
    std::vector<Endpoint> _all;
    int _default = -1;
    HRESULT _defaultResult = S_OK;  // why there is no default, if there is none
};

}  // namespace Tavstream

#endif  // TAVSTREAM_WASAPI_ENDPOINTS_H
