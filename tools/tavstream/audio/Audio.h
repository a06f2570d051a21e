// Audio as the stream carries it: the raw bytes of whole frames, in the
// machine's byte order, of one of four sample types. Every sample format
// tavstream accepts is read into the type that holds it exactly, so that the
// output file written back in the input's format has the input's samples.
#ifndef TAVSTREAM_AUDIO_H
#define TAVSTREAM_AUDIO_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavstream {

// How the input file stores its samples; the output stores them the same way.
enum class Encoding {
    PcmS8,
    PcmU8,
    Pcm16,
    Pcm24,
    Pcm32,
    Float,   // 32-bit
    Double,  // 64-bit float
    Alac16,
    Alac20,
    Alac24,
    Alac32,
};

// How samples travel as bytes.
enum class Carrier {
    Int16,   // 8- and 16-bit PCM, scaled up exactly (an 8-bit sample s as s << 8)
    Int32,   // 20-, 24- and 32-bit PCM, left-justified
    Float,   // 32-bit float
    Double,  // 64-bit float
};

struct StreamFormat {
    int sampleRate = 16000;
    int channels = 1;
    Encoding encoding = Encoding::Pcm16;

    Carrier CarrierType() const;
    int SampleBytes() const;
    int FrameBytes() const { return SampleBytes() * channels; }
    double BytesPerSecond() const { return static_cast<double>(sampleRate) * FrameBytes(); }
    // E.g. "16000 Hz, 1 ch, Signed 16 bit PCM".
    std::string Describe() const;
};

// E.g. "Signed 16 bit PCM".
const char* EncodingName(Encoding encoding);

// `samples` 24-bit little-endian samples in three bytes each into the
// carrier's four, left-justified; `out` has room for them.
void UnpackPcm24(const unsigned char* in, std::size_t samples, char* out);

// The input's samples in the carrier's bytes, read in pieces as the Writer
// streams them: a file is never held whole.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Up to `count` bytes (whole frames) into `out`; fewer only at the end,
    // 0 from then on. Throws std::runtime_error when the input cannot be
    // read.
    virtual std::size_t Read(char* out, std::size_t count) = 0;
};

struct Audio {
    StreamFormat format;
    // A copy the samples are read from (standard input's), removed once it
    // goes: before `samples`, so that it goes after them.
    std::shared_ptr<void> copy;
    std::unique_ptr<SampleSource> samples;
    // The bytes of samples the stream carries, as the input's header and
    // size tell before it is read; -1 when only its end will tell.
    std::int64_t length = 0;
    std::string source;  // the input path, or a name for the built-in signal
    // Empty, or a line that says the input holds less than its header
    // promised (what it holds is streamed).
    std::string truncation;
    // The bytes of a partial last frame, which the stream cannot carry, and
    // the line that says so (empty when there are none).
    std::int64_t droppedBytes = 0;
    std::string partialFrame;
    // What a WAV input's header says that the output's will not, though the
    // samples are the same: 0 valid bits when they fill the container.
    int validBits = 0;
    bool extensible = false;  // WAVE_FORMAT_EXTENSIBLE
    std::string riffForm;     // "RF64", "BW64", ... when not plain RIFF
};

// The most bytes of samples a stream carries: what a WAV file's 32-bit
// sizes hold on Windows (the only container it writes); a sanity bound on
// Linux, where other containers hold more.
constexpr std::int64_t MaxStreamBytes =
    sizeof(void*) >= 8 ? std::int64_t{1} << 40 : std::int64_t{4095} << 20;
// E.g. "1 TiB".
std::string MaxStreamBytesText();

// Opens a file, standard input when `path` is "-" (copied first to a
// temporary file, so that every container can be read, not only those that
// can be parsed from a pipe), and reads its header; the samples are read as
// the stream goes. Throws BadInput when it cannot
// be read or its sample format cannot be carried byte for byte.
Audio OpenAudioFile(const std::string& path);

// The built-in default: `seconds` of a tone sweep, 16 kHz, 16-bit, mono,
// made as it is read.
Audio MakeTestSignal(double seconds);

}  // namespace Tavstream

#endif  // TAVSTREAM_AUDIO_H
