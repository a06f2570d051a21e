// --log: every line the library logs, on stderr, one per message:
//   [Info ] BexoAudio TavRingBuffer::TavWrite line 62: Bytes written: 640, ...
#ifndef TAVSTREAM_CONSOLE_LOGGER_H
#define TAVSTREAM_CONSOLE_LOGGER_H

#include <TavRingBuffer.h>

#include <mutex>

namespace Tavstream {

class ConsoleLogger : public Velmor::Capture::Internal::ILogger {
public:
    int Log(Velmor::Capture::Internal::LogLevel level, const wchar_t* moduleName,
            const wchar_t* message, const wchar_t* className, const wchar_t* functionName,
            int line) override;

private:
    // The Writer's and the Reader's threads both log through it.
    std::mutex _mutex;
};

}  // namespace Tavstream

#endif  // TAVSTREAM_CONSOLE_LOGGER_H
