// A reference model of one ring buffer: the roles, the counters, the notify
// event's state, the stored bytes and the messages each operation must log.
// It is written from the documented behaviour, not from the library's code,
// and is the oracle of the model test and the fuzz target.
#ifndef BEXO_TAV_TESTS_RING_MODEL_H
#define BEXO_TAV_TESTS_RING_MODEL_H

#include <TavRingBuffer.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace BexoModel {

using Velmor::Capture::Internal::LogLevel;

// Who receives a message: the logger a Reader stored, or the one passed
// with a Read or Read2 call. Ids name the test's loggers; 0 is null.
enum LoggerId { NoLogger = 0, ReaderLoggerA = 1, ReaderLoggerB = 2, CallLogger = 3 };

struct ExpectedLine {
    int logger;
    LogLevel level;
    std::wstring function;
    std::wstring message;
};

struct Outcome {
    int result = 0;
    bool initialized = true;  // Initialize's result
    // The bytes the call must have delivered into data, result of them.
    std::vector<char> data;
    std::vector<ExpectedLine> lines;
};

class RingModel {
public:
    Outcome Initialize(bool withNotify, bool isReader, int logger);
    Outcome Uninitialize(bool isReader);
    Outcome Write(const char* data, int bytes);
    Outcome Read(bool dataNull, int bytes, int logger);
    // Read2 on a path that returns at once (the caller checks WouldBlock).
    Outcome Read2(bool dataNull, int bytes, int logger);

    // True when Read2 with these arguments would wait for a write.
    bool Read2WouldBlock(bool dataNull, int bytes) const;
    // Bytes a read would find after the overrun repair.
    int Available() const;

    bool readerStarted() const { return _reader; }
    bool writerStarted() const { return _writer; }
    bool notifySignalled() const { return _notifySignalled; }
    int writePosition() const { return _writePosition; }
    int capacity() const { return _capacity; }

private:
    void Stored(Outcome& out, LogLevel level, const wchar_t* function, std::wstring message) const;
    static void To(Outcome& out, int logger, LogLevel level, const wchar_t* function,
                   std::wstring message);
    void RepairOverrun();
    std::vector<char> CopyOut(int count) const;

    bool _reader = false;
    bool _writer = false;
    bool _notify = false;           // the Reader's event is stored
    bool _notifySignalled = false;  // state of that event
    int _storedLogger = NoLogger;
    std::unique_ptr<char[]> _storage;
    int _capacity = 0;
    std::int64_t _size = 0;
    std::int64_t _readPosition = 0;
    int _writePosition = 0;
};

}  // namespace BexoModel

#endif  // BEXO_TAV_TESTS_RING_MODEL_H
