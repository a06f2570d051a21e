// Windows: the output is a WAV file, written by tavstream itself
// (WavWriter.cpp) as the audio comes.
#include <algorithm>
#include <cctype>

#include "BadInput.h"
#include "audio/AudioCodec.h"
#include "audio/WavFormat.h"

namespace Tavstream {

namespace {

// "" for a path without an extension, else the extension in lower case.
std::string Extension(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of("/\\:");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

const char* const OutputUsage = "                       a WAV file (.wav, or no extension)\n";

// OpenEncoder refuses every other container.
bool WritesPlainWav(const std::string&) { return true; }

std::unique_ptr<AudioEncoder> OpenEncoder(const std::string& tempPath, const std::string& finalPath,
                                          const StreamFormat& format) {
    const std::string extension = Extension(finalPath);
    if (!extension.empty() && extension != ".wav") {
        throw BadInput("bad value for --output: cannot write '" + extension +
                       "' files (tavstream for Windows writes WAV files only: .wav)");
    }
    return OpenWavWriter(tempPath, finalPath, format);
}

}  // namespace Tavstream
