// The labels every message carries, and the messages to the logger that came
// with a Read or Read2 call. Kept out of the exported class so that they are
// not part of the library's binary interface.
#ifndef BEXO_TAV_LOG_TO_H
#define BEXO_TAV_LOG_TO_H

#include <TavRingBuffer.h>

namespace Velmor::Capture::Internal {

// TavRingBuffer::_moduleName and _className hold these same labels: they stay
// exported for hosts that read them.
inline constexpr const wchar_t* ModuleLabel = L"BexoAudio";
inline constexpr const wchar_t* ClassLabel = L"TavRingBuffer";

// A null logger means nothing is logged.
inline void LogTo(ILogger* logger, LogLevel level, const wchar_t* message,
                  const wchar_t* functionName, int line) {
    if (logger != nullptr) {
        logger->Log(level, ModuleLabel, message, ClassLabel, functionName, line);
    }
}

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_LOG_TO_H
