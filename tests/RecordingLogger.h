// A logger for tests: keeps a copy of every message. It locks itself, since
// some messages arrive without the library's lock held and from either thread.
#ifndef BEXO_TAV_TESTS_RECORDING_LOGGER_H
#define BEXO_TAV_TESTS_RECORDING_LOGGER_H

#include <TavRingBuffer.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace BexoTests {

using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::LogLevel;

struct LogEntry {
    LogLevel level;
    std::wstring module;
    std::wstring message;
    std::wstring className;
    std::wstring function;
    int line;
};

inline std::ostream& operator<<(std::ostream& out, const LogEntry& entry) {
    return out << (entry.level == LogLevel::Error ? "Error " : "Info ")
               << std::string(entry.function.begin(), entry.function.end()) << ": "
               << std::string(entry.message.begin(), entry.message.end());
}

class RecordingLogger : public ILogger {
public:
    int Log(LogLevel level, const wchar_t* moduleName, const wchar_t* message,
            const wchar_t* className, const wchar_t* functionName, int line) override {
        std::lock_guard<std::mutex> guard(_mutex);
        _entries.push_back({level, moduleName, message, className, functionName, line});
        return 0;
    }

    std::vector<LogEntry> Entries() const {
        std::lock_guard<std::mutex> guard(_mutex);
        return _entries;
    }

    // The messages alone, in order, for comparing with an expected list.
    std::vector<std::wstring> Messages() const {
        std::lock_guard<std::mutex> guard(_mutex);
        std::vector<std::wstring> messages;
        for (const auto& entry : _entries) {
            messages.push_back(entry.message);
        }
        return messages;
    }

    std::wstring Last() const {
        std::lock_guard<std::mutex> guard(_mutex);
        return _entries.empty() ? std::wstring() : _entries.back().message;
    }

    bool Contains(const std::wstring& message) const {
        std::lock_guard<std::mutex> guard(_mutex);
        for (const auto& entry : _entries) {
            if (entry.message == message) {
                return true;
            }
        }
        return false;
    }

    void Clear() {
        std::lock_guard<std::mutex> guard(_mutex);
        _entries.clear();
    }

private:
    mutable std::mutex _mutex;
    std::vector<LogEntry> _entries;
};

}  // namespace BexoTests

#endif  // BEXO_TAV_TESTS_RECORDING_LOGGER_H
