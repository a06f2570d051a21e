// TavCreateLogger and TavDestroyLogger: an ILogger over a C function, for
// hosts that cannot build a C++ virtual table of this ABI.
#include <TavRingBuffer.h>

#include <new>

using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::LogLevel;

namespace {

// Made and destroyed only inside the library, so that its virtual table is
// always the library's own, whatever compiler built the host.
class CallbackLogger final : public ILogger {
public:
    CallbackLogger(TavLogFunction log, void* context) : _log(log), _context(context) {}
    ~CallbackLogger() = default;

    // Any thread: wherever the library logs.
    int Log(LogLevel level, const wchar_t* moduleName, const wchar_t* message,
            const wchar_t* className, const wchar_t* functionName, int line) override {
        return _log(_context, static_cast<int>(level), moduleName, message, className, functionName,
                    line);
    }

private:
    const TavLogFunction _log;
    void* const _context;
};

}  // namespace

extern "C" {

TavLogger* TavCreateLogger(TavLogFunction log, void* context) {
    if (log == nullptr) {
        return nullptr;
    }
    return new (std::nothrow) CallbackLogger(log, context);
}

void TavDestroyLogger(TavLogger* logger) {
    // Only TavCreateLogger's loggers may come here (the header says so): the
    // cast is what the host promised.
    delete static_cast<CallbackLogger*>(logger);
}

}  // extern "C"
