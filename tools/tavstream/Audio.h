// Audio as the stream carries it: the raw bytes of whole frames, in the
// machine's byte order, of one of four sample types. Every sample format
// tavstream accepts is read into the type that holds it exactly, so that the
// output file written back in the input's format has the input's samples.
#ifndef TAVSTREAM_AUDIO_H
#define TAVSTREAM_AUDIO_H

#include <string>
#include <vector>

namespace Tavstream {

// How samples travel as bytes.
enum class Carrier {
    Int16,   // 8- and 16-bit PCM (libsndfile scales 8-bit up exactly)
    Int32,   // 24- and 32-bit PCM, left-justified
    Float,   // 32-bit float
    Double,  // 64-bit float
};

struct StreamFormat {
    int sampleRate = 16000;
    int channels = 1;
    int fileFormat = 0;  // libsndfile's SF_FORMAT_* of the input: major type | subtype
    Carrier carrier = Carrier::Int16;

    int SampleBytes() const;
    int FrameBytes() const { return SampleBytes() * channels; }
    double BytesPerSecond() const { return static_cast<double>(sampleRate) * FrameBytes(); }
    // E.g. "16000 Hz, 1 ch, Signed 16 bit PCM".
    std::string Describe() const;
};

struct Audio {
    StreamFormat format;
    std::vector<char> bytes;
    std::string source;  // the input path, or a name for the built-in signal
    // Empty, or a line that says the input holds less than its header
    // promised (what it holds is streamed).
    std::string truncation;
};

// Reads a whole file with libsndfile, standard input when `path` is "-";
// throws BadInput when it cannot be read or its sample format cannot be
// carried byte for byte.
Audio LoadAudioFile(const std::string& path);

// The built-in default: `seconds` of a tone sweep, 16 kHz, 16-bit, mono.
Audio MakeTestSignal(double seconds);

}  // namespace Tavstream

#endif  // TAVSTREAM_AUDIO_H
