// The built-in default input: a tone sweep that rises from 200 Hz to 3.2 kHz
// every 10 seconds, at half of full scale. Easy to recognise by ear and on a
// chart, never silent for long (so that silence put in by the library stands
// out), and the same on every run.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "audio/Audio.h"

namespace Tavstream {

namespace {

constexpr int SampleRate = 16000;
constexpr double SweepSeconds = 10.0;
constexpr double LowHz = 200.0;
constexpr double HighHz = 3200.0;
constexpr double Amplitude = 0.5 * 32767.0;
// Short fades at both ends, so that the signal starts and stops without a
// click.
constexpr double FadeSeconds = 0.01;

}  // namespace

Audio MakeTestSignal(double seconds) {
    const double pi = std::acos(-1.0);
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * SampleRate));
    const std::int64_t fadeFrames = static_cast<std::int64_t>(FadeSeconds * SampleRate);

    Audio audio;
    audio.source = "built-in test signal (tone sweep)";
    audio.format.sampleRate = SampleRate;
    audio.format.channels = 1;
    audio.format.encoding = Encoding::Pcm16;
    audio.bytes.resize(static_cast<std::size_t>(frames) * sizeof(std::int16_t));

    // The phase is accumulated so that the frequency may change smoothly.
    double phase = 0.0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = std::fmod(static_cast<double>(i) / SampleRate, SweepSeconds);
        const double hz = LowHz * std::pow(HighHz / LowHz, t / SweepSeconds);
        phase = std::fmod(phase + 2.0 * pi * hz / SampleRate, 2.0 * pi);

        double gain = 1.0;
        if (i < fadeFrames) {
            gain = static_cast<double>(i) / fadeFrames;
        } else if (frames - 1 - i < fadeFrames) {
            gain = static_cast<double>(frames - 1 - i) / fadeFrames;
        }
        const auto sample =
            static_cast<std::int16_t>(std::lround(Amplitude * gain * std::sin(phase)));
        std::memcpy(audio.bytes.data() + i * sizeof sample, &sample, sizeof sample);
    }
    return audio;
}

}  // namespace Tavstream
