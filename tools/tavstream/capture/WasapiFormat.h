// The formats a WASAPI capture asks for and reports, in WAVEFORMATEX terms.
#ifndef TAVSTREAM_WASAPI_FORMAT_H
#define TAVSTREAM_WASAPI_FORMAT_H

#include <windows.h>
// After windows.h.
#include <mmreg.h>

#include <string>

#include "Options.h"
#include "audio/Audio.h"

namespace Tavstream {

// What --rate, --channels and --sample-format ask of the device. 24-bit
// samples come in three bytes (the stream carries them in four).
WAVEFORMATEXTENSIBLE CaptureWaveFormat(const Options& options);

// The stream's format for what was asked.
StreamFormat CaptureStreamFormat(const Options& options);

// E.g. "48000 Hz, 2 ch, 32 bit float"; for a device's mix format.
std::string DescribeWaveFormat(const WAVEFORMATEX& format);

}  // namespace Tavstream

#endif  // TAVSTREAM_WASAPI_FORMAT_H
