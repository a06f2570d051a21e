#include "TraceLine.h"

#include <sstream>

namespace Velmor::Capture::Internal {

namespace {

// A fresh stream each time, so numbers follow the global locale of the moment
// (plain decimal under the classic locale).
std::wstring Format(const wchar_t* head, const wchar_t* countLabel, const wchar_t* sizeLabel,
                    int bytes, int capacity, int count, std::int64_t size, int writePosition,
                    std::int64_t readPosition) {
    std::wostringstream line;
    line << head << bytes << L", _capacity: " << capacity << countLabel << count << sizeLabel
         << size << L", _writePosition: " << writePosition << L", _readPosition: " << readPosition;
    return line.str();
}

}  // namespace

std::wstring WriteTraceLine(int bytes, int capacity, int bytesToWrite, std::int64_t size,
                            int writePosition, std::int64_t readPosition) {
    return Format(L"Bytes written: ", L", bytesToWrite: ", L", _size: ", bytes, capacity,
                  bytesToWrite, size, writePosition, readPosition);
}

std::wstring ReadTraceLine(int bytes, int capacity, int bytesToRead, std::int64_t size,
                           int writePosition, std::int64_t readPosition) {
    return Format(L"Bytes read: ", L", bytesToRead: ", L", _size : ", bytes, capacity, bytesToRead,
                  size, writePosition, readPosition);
}

}  // namespace Velmor::Capture::Internal
