/*
 * Lists the active capture endpoints once, at construction, and then answers lookups from that
 * snapshot. The helpers turn each COM result into plain strings and free what COM allocated, while
 * Check turns a failed call into an exception. The default endpoint is recorded as an index into
 * the same list, so a default, a number and a name all lead to an element of it. The caller needs
 * a live ComApartment on the thread before constructing the list.
 */
#include "capture/WasapiEndpoints.h"

// PKEY_Device_FriendlyName is in no library: this file defines it.
#include <initguid.h>
// After initguid.h.
#include <functiondiscoverykeys_devpkey.h>

#include <cctype>
#include <stdexcept>

#include "BadInput.h"
#include "capture/DeviceChoice.h"
#include "capture/WasapiError.h"

namespace Tavstream {

namespace {

// The names as the command line spells them: in the ANSI code page, which
// is what main's argv and the console's printf use.
std::string Narrow(const wchar_t* text) {
    // With a length of -1 the size includes the terminating null: 0 means failure and 1 an empty
    // text. "Mic" gives 4, and the resize below drops the null to leave 3.
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return "";
    }
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], size, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(size) - 1);
    return narrow;
}

void Check(HRESULT result, const char* call) {
    if (FAILED(result)) {
        throw std::runtime_error("cannot list the capture devices: " + CallFailed(call, result));
    }
}

std::wstring IdOf(IMMDevice& device) {
    LPWSTR id = nullptr;
    Check(device.GetId(&id), "IMMDevice::GetId");
    // GetId allocates the string for the caller, so it is copied before CoTaskMemFree releases it.
    const std::wstring copy = id;
    CoTaskMemFree(id);
    return copy;
}

std::string FriendlyName(IMMDevice& device) {
    ComPtr<IPropertyStore> store;
    Check(device.OpenPropertyStore(STGM_READ, &store), "IMMDevice::OpenPropertyStore");
    PROPVARIANT value;
    PropVariantInit(&value);
    Check(store->GetValue(PKEY_Device_FriendlyName, &value),
          "IPropertyStore::GetValue(PKEY_Device_FriendlyName)");
    // A device without the property gives a value of another type, which ends as "(no name)". The
    // text must be converted before PropVariantClear frees it.
    std::string name = value.vt == VT_LPWSTR ? Narrow(value.pwszVal) : "";
    PropVariantClear(&value);
    return name.empty() ? "(no name)" : name;
}

}  // namespace

ComApartment::ComApartment() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(result)) {
        throw std::runtime_error("cannot start COM: " + CallFailed("CoInitializeEx", result));
    }
    // S_FALSE, returned when the thread has already joined, also counts as success and also needs
    // its own CoUninitialize.
    _joined = true;
}

ComApartment::~ComApartment() {
    if (_joined) {
        CoUninitialize();
    }
}

std::string Quoted(const Endpoint& endpoint) { return "'" + endpoint.name + "' (WASAPI)"; }

CaptureEndpoints::CaptureEndpoints() {
    ComPtr<IMMDeviceEnumerator> enumerator;
    Check(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                           IID_PPV_ARGS(&enumerator)),
          "CoCreateInstance(MMDeviceEnumerator)");
    ComPtr<IMMDeviceCollection> collection;
    Check(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &collection),
          "IMMDeviceEnumerator::EnumAudioEndpoints");
    UINT count = 0;
    Check(collection->GetCount(&count), "IMMDeviceCollection::GetCount");
    for (UINT index = 0; index < count; ++index) {
        Endpoint endpoint;
        Check(collection->Item(index, &endpoint.device), "IMMDeviceCollection::Item");
        endpoint.id = IdOf(*endpoint.device.Get());
        endpoint.name = FriendlyName(*endpoint.device.Get());
        _all.push_back(endpoint);
    }

    // The one Windows records from when a program names none.
    ComPtr<IMMDevice> chosen;
    // A failure is kept rather than thrown, so that the devices can still be listed when there is
    // no default.
    _defaultResult = enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &chosen);
    if (SUCCEEDED(_defaultResult)) {
        const std::wstring id = IdOf(*chosen.Get());
        for (std::size_t index = 0; index < _all.size(); ++index) {
            // The ids are compared because the names need not be unique and the default arrives as
            // a separate object.
            if (_all[index].id == id) {
                _default = static_cast<int>(index);
            }
        }
    }
}

const Endpoint& CaptureEndpoints::Find(const std::string& wanted) const {
    if (wanted.empty()) {
        if (_default < 0) {
            // The call may have succeeded with an endpoint that is not in the list; E_FAIL then
            // stands in for the missing error.
            const HRESULT why = FAILED(_defaultResult) ? _defaultResult : E_FAIL;
            throw BadInput("no audio input device: " +
                           CallFailed("IMMDeviceEnumerator::GetDefaultAudioEndpoint", why) +
                           " (--list-devices lists what there is)");
        }
        return _all[static_cast<std::size_t>(_default)];
    }
    std::vector<DeviceEntry> inputs;
    for (std::size_t i = 0; i < _all.size(); ++i) {
        inputs.push_back({static_cast<int>(i), _all[i].name, Quoted(_all[i])});
    }
    // Each entry's number is its index, so the position returned fits _all directly. The reference
    // is valid only as long as this object.
    return _all[ChooseDevice(wanted, inputs)];
}

}  // namespace Tavstream
