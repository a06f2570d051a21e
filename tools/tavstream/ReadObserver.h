// The logger the Reader passes with every Read and Read2. Besides handing
// each line on to the console logger (with --log), it notes what the call
// did, from the library's own report of it:
// - a read trace line ("Bytes read: ..., _size : S, ..., _readPosition: P")
//   means data was copied out, and gives the totals after the copy: P tells
//   where in the stream the bytes came from, so a jump of P beyond the bytes
//   returned is exactly what the overrun repair skipped, and S - P is what is
//   still buffered;
// - a Read2 that returns its count without a trace line delivered silence;
// - "Not enough data." from Read means partial reads, that is the library no
//   longer holds a notify event.
// The trace line's numbers are plain decimals as long as the global C++
// locale is the classic one, which tavstream never changes.
#ifndef TAVSTREAM_READ_OBSERVER_H
#define TAVSTREAM_READ_OBSERVER_H

#include <TavRingBuffer.h>

#include <cstdint>

namespace Tavstream {

class ReadObserver : public Velmor::Capture::Internal::ILogger {
public:
    explicit ReadObserver(ILogger* forward) : _forward(forward) {}

    // Forgets what the previous call reported.
    void BeginCall();

    int Log(Velmor::Capture::Internal::LogLevel level, const wchar_t* moduleName,
            const wchar_t* message, const wchar_t* className, const wchar_t* functionName,
            int line) override;

    bool Traced() const { return _traced; }
    std::int64_t Size() const { return _size; }
    std::int64_t ReadPosition() const { return _readPosition; }
    bool PartialReads() const { return _partialReads; }
    bool NotEnoughReturning() const { return _notEnoughReturning; }

private:
    ILogger* _forward;
    bool _traced = false;
    std::int64_t _size = 0;
    std::int64_t _readPosition = 0;
    bool _partialReads = false;
    bool _notEnoughReturning = false;
};

}  // namespace Tavstream

#endif  // TAVSTREAM_READ_OBSERVER_H
