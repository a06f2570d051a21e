#include "report/ConsoleLogger.h"

#include <cstdio>
#include <string>

namespace Tavstream {

namespace {

// The library's texts are ASCII; anything else is shown as '?' rather than
// depend on the locale's wide-character conversion.
std::string Narrow(const wchar_t* text) {
    std::string narrow;
    if (text != nullptr) {
        for (; *text != L'\0'; ++text) {
            narrow += (*text >= 0x20 && *text < 0x7f) ? static_cast<char>(*text) : '?';
        }
    }
    return narrow;
}

}  // namespace

int ConsoleLogger::Log(Velmor::Capture::Internal::LogLevel level, const wchar_t* moduleName,
                       const wchar_t* message, const wchar_t* className,
                       const wchar_t* functionName, int line) {
    const char* levelName = level == Velmor::Capture::Internal::LogLevel::Error ? "Error" : "Info ";
    // Formatted before the lock, written in one call under it, so that lines
    // of the two threads never interleave.
    const std::string text = std::string("[") + levelName + "] " + Narrow(moduleName) + " " +
                             Narrow(className) + "::" + Narrow(functionName) + " line " +
                             std::to_string(line) + ": " + Narrow(message) + "\n";
    std::lock_guard<std::mutex> guard(_mutex);
    std::fputs(text.c_str(), stderr);
    return 0;
}

}  // namespace Tavstream
