// Test helper that knows WAV by itself, with no audio library, so that it
// checks tavstream's codecs rather than repeats them, and runs on both
// platforms:
//   tavstream_wavfile make KIND PATH     writes a small WAV file of a kind
//   tavstream_wavfile raw BYTES PATH     writes BYTES pseudo-random bytes
//   tavstream_wavfile compare A B        exit 0 when both hold the same
//                                        samples in the same format
//   tavstream_wavfile data-prefix WAV RAW MIN
//                                        exit 0 when WAV's header agrees with
//                                        its data and its data equals the
//                                        first bytes of RAW (as many as both
//                                        have, at least MIN)
//   tavstream_wavfile data-slice WAV RAW MIN
//                                        exit 0 when WAV's header agrees with
//                                        its data and its data, at least MIN
//                                        bytes, is one unbroken slice of RAW
//                                        (a device that drops what it
//                                        records first); prints where
// The samples are pseudo-random, runs of zeros included, so that a lost,
// repeated or shifted byte always shows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Kind {
    const char* name;
    int tag;     // 1 PCM, 3 float, 0xfffe extensible
    int subTag;  // what an extensible one holds (its GUID's first two bytes)
    int bits;
    std::uint32_t sampleRate;
    int channels;
    double seconds;
    int blockAlign;     // -1: the one the format implies
    int dataBytes;      // -1: the seconds' whole frames
    int validBits = 0;  // extensible: 0 when the samples fill the container
};

const Kind Kinds[] = {
    {"wav16-mono", 1, 1, 16, 16000, 1, 2.0, -1, -1},
    {"wav24-stereo", 1, 1, 24, 48000, 2, 1.0, -1, -1},
    {"wav-float", 3, 1, 32, 22050, 1, 1.5, -1, -1},
    {"wav8-3ch", 1, 1, 8, 8000, 3, 1.0, -1, -1},
    {"wav32-ext", 0xfffe, 1, 32, 44100, 2, 0.5, -1, -1},
    // A header and no frame.
    {"wav16-empty", 1, 1, 16, 16000, 1, 0.0, -1, 0},
    // Frames of 32 KiB (16384 channels of 16 bits), 5 of them.
    {"wav16-wide", 1, 1, 16, 8000, 16384, 0.0, -1, 5 * 32768},
    // 12-bit samples in 16-bit containers, as some recorders write them.
    {"wav12-ext", 0xfffe, 1, 16, 16000, 1, 0.5, -1, -1, 12},
    // Lossy: tavstream cannot give back its samples and refuses it.
    {"wav-ima-adpcm", 0x11, 1, 4, 16000, 1, 1.0, -1, -1},
    // Headers no WAV file can have.
    {"bad-rate0", 1, 1, 16, 0, 1, 0.0, -1, 1000},
    {"bad-rate-absurd", 1, 1, 16, 4000000000u, 1, 0.0, -1, 1000},
    {"bad-channels0", 1, 1, 16, 16000, 0, 0.0, 2, 1000},
    {"bad-align3", 1, 1, 16, 16000, 1, 0.0, 3, 1000},
    // Data that ends in a partial frame: 500 frames and 1 byte, 250 and 3.
    {"partial-mono", 1, 1, 16, 16000, 1, 0.0, -1, 1001},
    {"partial-stereo", 1, 1, 16, 16000, 2, 0.0, -1, 1003},
    // Headers libsndfile has no words of its own for: no format chunk
    // before the data; sample formats it has no decoder for; more channels
    // than it reads.
    {"bad-data-first", 1, 1, 16, 16000, 1, 0.0, -1, 1000},
    {"ext-adpcm", 0xfffe, 2, 4, 16000, 1, 0.0, 256, 1024},
    {"float16", 3, 1, 16, 16000, 1, 0.0, -1, 1000},
    {"pcm33", 1, 1, 33, 16000, 1, 0.0, 5, 1000},
    {"pcm64", 1, 1, 64, 16000, 1, 0.0, -1, 1000},
    {"channels-2000", 1, 1, 16, 16000, 2000, 0.0, -1, 40000},
};

void Put(Bytes& out, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

void PutId(Bytes& out, const char* id) { out.insert(out.end(), id, id + 4); }

std::uint32_t Get(const Bytes& in, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | in[at + i];
    }
    return value;
}

Bytes Noise(std::size_t count) {
    Bytes bytes(count);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        // Every 4000th stretch of 200 bytes is zeros.
        bytes[i] = (i % 4000) < 200 ? 0 : static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int Make(const std::string& kindName, const std::string& path) {
    for (const Kind& kind : Kinds) {
        if (kindName != kind.name) {
            continue;
        }
        const int blockAlign =
            kind.blockAlign >= 0 ? kind.blockAlign : std::max(1, kind.channels * kind.bits / 8);
        const auto frames = static_cast<std::size_t>(kind.seconds * kind.sampleRate);
        Bytes data = Noise(kind.dataBytes >= 0 ? static_cast<std::size_t>(kind.dataBytes)
                                               : frames * static_cast<std::size_t>(blockAlign));
        if (kind.tag == 3) {
            // Floats from the noise would hold NaNs: whole numbers of 1/256
            // in [-1, 1) instead.
            for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
                const float value =
                    (static_cast<int>(data[i]) - 128) / 128.0f + data[i + 1] / 32768.0f;
                std::memcpy(&data[i], &value, 4);
            }
        }
        Bytes fmt;
        Put(fmt, static_cast<std::uint32_t>(kind.tag), 2);
        Put(fmt, static_cast<std::uint32_t>(kind.channels), 2);
        Put(fmt, kind.sampleRate, 4);
        Put(fmt, kind.sampleRate * static_cast<std::uint32_t>(blockAlign), 4);
        Put(fmt, static_cast<std::uint32_t>(blockAlign), 2);
        Put(fmt, static_cast<std::uint32_t>(kind.bits), 2);
        if (kind.tag == 0xfffe) {
            Put(fmt, 22, 2);  // cbSize
            Put(fmt, static_cast<std::uint32_t>(kind.validBits > 0 ? kind.validBits : kind.bits),
                2);          // valid bits
            Put(fmt, 3, 4);  // front left and right
            unsigned char guid[16] = {1,    0, 0, 0,    0, 0,    0x10, 0,
                                      0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
            guid[0] = static_cast<unsigned char>(kind.subTag);
            fmt.insert(fmt.end(), guid, guid + 16);
        } else if (kind.tag != 1) {
            Put(fmt, 0, 2);
        }
        Bytes file;
        PutId(file, "RIFF");
        Put(file, 0, 4);  // set below
        PutId(file, "WAVE");
        Bytes format;
        PutId(format, "fmt ");
        Put(format, static_cast<std::uint32_t>(fmt.size()), 4);
        format.insert(format.end(), fmt.begin(), fmt.end());
        const bool dataFirst = kindName == "bad-data-first";
        if (!dataFirst) {
            file.insert(file.end(), format.begin(), format.end());
        }
        // A chunk tavstream must step over.
        PutId(file, "LIST");
        Put(file, 5, 4);
        file.insert(file.end(), {'I', 'N', 'F', 'O', 'x', 0});  // padded to even
        PutId(file, "data");
        Put(file, static_cast<std::uint32_t>(data.size()), 4);
        file.insert(file.end(), data.begin(), data.end());
        if (data.size() % 2 != 0) {
            file.push_back(0);
        }
        if (dataFirst) {
            file.insert(file.end(), format.begin(), format.end());
        }
        const auto riffSize = static_cast<std::uint32_t>(file.size() - 8);
        for (int i = 0; i < 4; ++i) {
            file[4 + i] = static_cast<unsigned char>(riffSize >> (8 * i));
        }
        return WriteFile(path, file) ? 0 : 1;
    }
    std::fprintf(stderr, "unknown kind %s\n", kindName.c_str());
    return 1;
}

struct Wav {
    int tag = 0;  // extensible read as what it holds
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;
    std::size_t dataOffset = 0;
    std::uint32_t dataSize = 0;  // as the header says
    Bytes bytes;                 // the whole file
};

bool Parse(const std::string& path, Wav& wav) {
    if (!ReadFile(path, wav.bytes)) {
        return false;
    }
    const Bytes& b = wav.bytes;
    if (b.size() < 12 || std::memcmp(&b[0], "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVE", 4) != 0) {
        std::fprintf(stderr, "%s: not a RIFF WAVE file\n", path.c_str());
        return false;
    }
    // All ones: a stream written before its length was known (tavstream's
    // --output -); its data then runs to the end of the file.
    const bool streamed = Get(b, 4, 4) == 0xffffffffu;
    if (!streamed && Get(b, 4, 4) != b.size() - 8) {
        std::fprintf(stderr, "%s: the RIFF size is %u, the file holds %zu\n", path.c_str(),
                     static_cast<unsigned>(Get(b, 4, 4)), b.size() - 8);
        return false;
    }
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = Get(b, at + 4, 4);
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && size >= 16) {
            wav.tag = static_cast<int>(Get(b, at + 8, 2));
            wav.channels = static_cast<int>(Get(b, at + 10, 2));
            wav.sampleRate = static_cast<int>(Get(b, at + 12, 4));
            wav.bits = static_cast<int>(Get(b, at + 22, 2));
            if (wav.tag == 0xfffe && size >= 40) {
                wav.tag = static_cast<int>(Get(b, at + 32, 2));
            }
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            wav.dataOffset = at + 8;
            wav.dataSize = size;
            if (streamed && size == 0xffffffffu) {
                wav.dataSize = static_cast<std::uint32_t>(b.size() - wav.dataOffset);
                break;
            }
            if (wav.dataOffset + size > b.size()) {
                std::fprintf(stderr, "%s: the data chunk says %u bytes, %zu are there\n",
                             path.c_str(), static_cast<unsigned>(size), b.size() - wav.dataOffset);
                return false;
            }
        }
        at += 8 + size + (size & 1);
    }
    if (wav.tag == 0 || wav.dataOffset == 0) {
        std::fprintf(stderr, "%s: no format or no data chunk\n", path.c_str());
        return false;
    }
    if (wav.dataSize % static_cast<std::uint32_t>(wav.channels * wav.bits / 8) != 0) {
        std::fprintf(stderr, "%s: the data chunk ends inside a frame\n", path.c_str());
        return false;
    }
    return true;
}

int Compare(const std::string& a, const std::string& b) {
    Wav wavA;
    Wav wavB;
    if (!Parse(a, wavA) || !Parse(b, wavB)) {
        return 1;
    }
    if (wavA.tag != wavB.tag || wavA.channels != wavB.channels ||
        wavA.sampleRate != wavB.sampleRate || wavA.bits != wavB.bits) {
        std::fprintf(
            stderr,
            "formats differ: tag %d, %d ch, %d Hz, %d bits and tag %d, %d ch, %d Hz, %d bits\n",
            wavA.tag, wavA.channels, wavA.sampleRate, wavA.bits, wavB.tag, wavB.channels,
            wavB.sampleRate, wavB.bits);
        return 1;
    }
    if (wavA.dataSize != wavB.dataSize) {
        std::fprintf(stderr, "lengths differ: %u and %u bytes\n",
                     static_cast<unsigned>(wavA.dataSize), static_cast<unsigned>(wavB.dataSize));
        return 1;
    }
    for (std::uint32_t i = 0; i < wavA.dataSize; ++i) {
        if (wavA.bytes[wavA.dataOffset + i] != wavB.bytes[wavB.dataOffset + i]) {
            std::fprintf(stderr, "data byte %u differs\n", static_cast<unsigned>(i));
            return 1;
        }
    }
    std::printf("same: %u bytes of samples\n", static_cast<unsigned>(wavA.dataSize));
    return 0;
}

int DataPrefix(const std::string& wavPath, const std::string& rawPath, std::size_t least) {
    Wav wav;
    Bytes raw;
    if (!Parse(wavPath, wav) || !ReadFile(rawPath, raw)) {
        return 1;
    }
    const std::size_t common = std::min<std::size_t>(wav.dataSize, raw.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (wav.bytes[wav.dataOffset + i] != raw[i]) {
            std::fprintf(stderr, "data byte %zu differs from %s\n", i, rawPath.c_str());
            return 1;
        }
    }
    if (common < least) {
        std::fprintf(stderr, "only %zu bytes to compare, not %zu\n", common, least);
        return 1;
    }
    std::printf("data: %u bytes, the first %zu equal to %s\n", static_cast<unsigned>(wav.dataSize),
                common, rawPath.c_str());
    return 0;
}

// Where the data begins is not known: each place the data's first bytes
// occur is tried until the whole data matches there.
int DataSlice(const std::string& wavPath, const std::string& rawPath, std::size_t least) {
    Wav wav;
    Bytes raw;
    if (!Parse(wavPath, wav) || !ReadFile(rawPath, raw)) {
        return 1;
    }
    if (wav.dataSize < least) {
        std::fprintf(stderr, "only %u bytes of data, not %zu\n",
                     static_cast<unsigned>(wav.dataSize), least);
        return 1;
    }
    const auto data = wav.bytes.begin() + static_cast<std::ptrdiff_t>(wav.dataOffset);
    const auto end = data + static_cast<std::ptrdiff_t>(wav.dataSize);
    const auto found = std::search(raw.begin(), raw.end(), data, end);
    if (found == raw.end()) {
        std::fprintf(stderr, "the %u bytes of data are no unbroken slice of %s\n",
                     static_cast<unsigned>(wav.dataSize), rawPath.c_str());
        return 1;
    }
    std::printf("data: %u bytes, equal to %s from byte %lld on\n",
                static_cast<unsigned>(wav.dataSize), rawPath.c_str(),
                static_cast<long long>(found - raw.begin()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "make") == 0) {
        return Make(argv[2], argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "raw") == 0) {
        return WriteFile(argv[3], Noise(std::strtoul(argv[2], nullptr, 10))) ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0) {
        return Compare(argv[2], argv[3]);
    }
    if (argc == 5 && std::strcmp(argv[1], "data-prefix") == 0) {
        return DataPrefix(argv[2], argv[3], std::strtoul(argv[4], nullptr, 10));
    }
    if (argc == 5 && std::strcmp(argv[1], "data-slice") == 0) {
        return DataSlice(argv[2], argv[3], std::strtoul(argv[4], nullptr, 10));
    }
    std::fprintf(stderr,
                 "usage: tavstream_wavfile make KIND PATH | raw BYTES PATH | compare A B | "
                 "data-prefix WAV RAW MIN | data-slice WAV RAW MIN\n");
    return 2;
}
