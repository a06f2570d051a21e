// The built-in default input: a tone sweep that rises from 200 Hz to 3.2 kHz
// every 10 seconds, at half of full scale. Easy to recognise by ear and on a
// chart, never silent for long (so that silence put in by the library stands
// out), and the same on every run.
#include <algorithm>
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

// Made a piece at a time as the Writer asks: the same samples as a whole
// signal made at once, since each depends only on the ones before it.
class SweepSource : public SampleSource {
public:
    explicit SweepSource(std::int64_t frames) : _frames(frames) {}

    std::size_t Read(char* out, std::size_t count) override {
        const double pi = std::acos(-1.0);
        const std::int64_t fadeFrames = static_cast<std::int64_t>(FadeSeconds * SampleRate);
        const auto wanted = static_cast<std::int64_t>(count / sizeof(std::int16_t));
        const std::int64_t end = std::min(_frames, _next + wanted);
        std::size_t done = 0;
        for (; _next < end; ++_next) {
            const std::int64_t i = _next;
            const double t = std::fmod(static_cast<double>(i) / SampleRate, SweepSeconds);
            const double hz = LowHz * std::pow(HighHz / LowHz, t / SweepSeconds);
            _phase = std::fmod(_phase + 2.0 * pi * hz / SampleRate, 2.0 * pi);

            double gain = 1.0;
            if (i < fadeFrames) {
                gain = static_cast<double>(i) / fadeFrames;
            } else if (_frames - 1 - i < fadeFrames) {
                gain = static_cast<double>(_frames - 1 - i) / fadeFrames;
            }
            const auto sample =
                static_cast<std::int16_t>(std::lround(Amplitude * gain * std::sin(_phase)));
            std::memcpy(out + done, &sample, sizeof sample);
            done += sizeof sample;
        }
        return done;
    }

private:
    const std::int64_t _frames;
    std::int64_t _next = 0;
    // Accumulated so that the frequency may change smoothly.
    double _phase = 0.0;
};

}  // namespace

Audio MakeTestSignal(double seconds) {
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * SampleRate));
    Audio audio;
    audio.source = "built-in test signal (tone sweep)";
    audio.format.sampleRate = SampleRate;
    audio.format.channels = 1;
    audio.format.encoding = Encoding::Pcm16;
    audio.length = frames * static_cast<std::int64_t>(sizeof(std::int16_t));
    audio.samples = std::make_unique<SweepSource>(frames);
    return audio;
}

}  // namespace Tavstream
