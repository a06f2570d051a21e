// The one formatted message of the library: the line logged after every
// completed transfer, showing the request and every counter after it.
#ifndef BEXO_TAV_TRACE_LINE_H
#define BEXO_TAV_TRACE_LINE_H

#include <cstdint>
#include <string>

namespace Velmor::Capture::Internal {

// "Bytes written: 320, _capacity: 5760000, bytesToWrite: 320, _size: 320, ..."
std::wstring WriteTraceLine(int bytes, int capacity, int bytesToWrite, std::int64_t size,
                            int writePosition, std::int64_t readPosition);

// "Bytes read: 320, _capacity: 5760000, bytesToRead: 320, _size : 320, ..."
// (the read form has a space before the colon after _size).
std::wstring ReadTraceLine(int bytes, int capacity, int bytesToRead, std::int64_t size,
                           int writePosition, std::int64_t readPosition);

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_TRACE_LINE_H
