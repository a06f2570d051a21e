/*
 * Turns the library's log messages into flags and numbers about a single read call. BeginCall
 * resets the flags, Log sets them as messages arrive, and the accessors then report them.
 */
#include "ReadObserver.h"

#include <cwchar>

namespace Tavstream {

namespace {

// The number after `label` in `text`, or false when the label is absent.
bool NumberAfter(const wchar_t* text, const wchar_t* label, std::int64_t& value) {
    const wchar_t* found = std::wcsstr(text, label);
    if (found == nullptr) {
        return false;
    }
    wchar_t* end = nullptr;
    value = std::wcstoll(found + std::wcslen(label), &end, 10);
    // Without a number wcstoll leaves end at its start, which counts as failure even though value
    // is then 0.
    return end != found + std::wcslen(label);
}

bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
    return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

}  // namespace

// The size and position keep their old values here, so they mean something only while Traced is
// true.
void ReadObserver::BeginCall() {
    _traced = false;
    _partialReads = false;
    _notEnoughReturning = false;
}

int ReadObserver::Log(Velmor::Capture::Internal::LogLevel level, const wchar_t* moduleName,
                      const wchar_t* message, const wchar_t* className, const wchar_t* functionName,
                      int line) {
    if (message != nullptr) {
        if (StartsWith(message, L"Bytes read: ")) {
            _traced = NumberAfter(message, L", _size : ", _size) &&
                      NumberAfter(message, L", _readPosition: ", _readPosition);
        } else if (std::wcscmp(message, L"Not enough data.") == 0) {
            _partialReads = true;
        } else if (std::wcscmp(message, L"Not enough data. Returning.") == 0) {
            _notEnoughReturning = true;
        }
    }
    if (_forward != nullptr) {
        _forward->Log(level, moduleName, message, className, functionName, line);
    }
    return 0;
}

}  // namespace Tavstream
