/*
 * Turns the capture options into the two format descriptions a run needs, one in
 * WAVEFORMATEXTENSIBLE terms for the device and one as a StreamFormat for the stream, and puts a
 * device's format into words. The two builders work from the same Options without calling each
 * other, so a new sample type has to be given to both. A sample type their switches do not list is
 * treated as 16-bit PCM.
 */
#include "capture/WasapiFormat.h"

#include <ks.h>
#include <ksmedia.h>

#include <cstdio>

namespace Tavstream {

namespace {

int BitsOf(CaptureSample sample) {
    switch (sample) {
        case CaptureSample::Int24:
            return 24;
        case CaptureSample::Int32:
        case CaptureSample::Float32:
            return 32;
        case CaptureSample::Int16:
        default:
            return 16;
    }
}

// The speakers of the usual layouts; others are left unassigned.
DWORD ChannelMask(int channels) {
    switch (channels) {
        case 1:
            return KSAUDIO_SPEAKER_MONO;
        case 2:
            return KSAUDIO_SPEAKER_STEREO;
        case 4:
            return KSAUDIO_SPEAKER_QUAD;
        case 6:
            return KSAUDIO_SPEAKER_5POINT1;
        case 8:
            return KSAUDIO_SPEAKER_7POINT1_SURROUND;
        default:
            return 0;
    }
}

}  // namespace

// Starts zeroed, then fills the fields in an order that matters: the byte rate is the product of
// the two fields set before it.
WAVEFORMATEXTENSIBLE CaptureWaveFormat(const Options& options) {
    const int bits = BitsOf(options.sample);
    WAVEFORMATEXTENSIBLE format{};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = static_cast<WORD>(options.channels);
    format.Format.nSamplesPerSec = static_cast<DWORD>(options.rate);
    format.Format.wBitsPerSample = static_cast<WORD>(bits);
    // Bytes, not bits: 24-bit stereo gives 24 / 8 * 2 = 6 per frame, which at 48000 Hz makes
    // 288000 bytes a second.
    format.Format.nBlockAlign = static_cast<WORD>(bits / 8 * options.channels);
    format.Format.nAvgBytesPerSec = format.Format.nSamplesPerSec * format.Format.nBlockAlign;
    // Counts only the bytes that follow the WAVEFORMATEX part, which is 22; DescribeWaveFormat
    // tests for the same number.
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format.Samples.wValidBitsPerSample = static_cast<WORD>(bits);
    format.dwChannelMask = ChannelMask(options.channels);
    format.SubFormat = options.sample == CaptureSample::Float32 ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
                                                                : KSDATAFORMAT_SUBTYPE_PCM;
    return format;
}

StreamFormat CaptureStreamFormat(const Options& options) {
    StreamFormat format;
    format.sampleRate = options.rate;
    format.channels = options.channels;
    switch (options.sample) {
        case CaptureSample::Int24:
            format.encoding = Encoding::Pcm24;
            break;
        case CaptureSample::Int32:
            format.encoding = Encoding::Pcm32;
            break;
        case CaptureSample::Float32:
            format.encoding = Encoding::Float;
            break;
        case CaptureSample::Int16:
        default:
            format.encoding = Encoding::Pcm16;
            break;
    }
    return format;
}

std::string DescribeWaveFormat(const WAVEFORMATEX& format) {
    bool isFloat = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    bool isPcm = format.wFormatTag == WAVE_FORMAT_PCM;
    int bits = format.wBitsPerSample;
    // The cast reads past the end of a WAVEFORMATEX, so the size is checked first. A shorter
    // extensible format keeps both flags false and is described by its tag.
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
        isFloat = IsEqualGUID(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) != 0;
        isPcm = IsEqualGUID(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_PCM) != 0;
        // The valid bits say more than the container: 24 valid bits in a 32-bit container are
        // reported as 24. Zero leaves the container's size in place.
        if (extensible.Samples.wValidBitsPerSample != 0) {
            bits = extensible.Samples.wValidBitsPerSample;
        }
    }
    // Ample for the widest values: ten digits of rate and five of channels, with the tag, come to
    // 42 characters.
    char text[96];
    if (isFloat || isPcm) {
        std::snprintf(text, sizeof text, "%lu Hz, %u ch, %d bit %s",
                      static_cast<unsigned long>(format.nSamplesPerSec), format.nChannels, bits,
                      isFloat ? "float" : "PCM");
    } else {
        std::snprintf(text, sizeof text, "%lu Hz, %u ch, format tag 0x%04X",
                      static_cast<unsigned long>(format.nSamplesPerSec), format.nChannels,
                      format.wFormatTag);
    }
    return text;
}

}  // namespace Tavstream
