// HRESULTs in messages: the name a reader can look up, where it is one that
// COM or WASAPI returns, and always the number.
#ifndef TAVSTREAM_WASAPI_ERROR_H
#define TAVSTREAM_WASAPI_ERROR_H

#include <windows.h>

#include <string>

namespace Tavstream {

// E.g. "AUDCLNT_E_DEVICE_INVALIDATED (0x88890004)", or "0x80004005" alone.
std::string HresultText(HRESULT result);

// E.g. "IAudioClient::Initialize failed: E_OUTOFMEMORY (0x8007000E)".
std::string CallFailed(const char* call, HRESULT result);

}  // namespace Tavstream

#endif  // TAVSTREAM_WASAPI_ERROR_H
