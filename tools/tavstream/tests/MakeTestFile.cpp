// Test helper for the tavstream tests:
//   tavstream_testfile make KIND PATH   writes a small audio file of a kind
//   tavstream_testfile compare A B      exit 0 when A and B hold the same
//                                       samples in the same sample format
//   tavstream_testfile chart-silence SVG
//                                       exit 0 when the chart's line lies at
//                                       0 bytes inside every silence span
// The samples are pseudo-random, runs of zeros included, so that a lost,
// repeated or shifted byte always shows.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Kind {
    const char* name;
    int format;
    int sampleRate;
    int channels;
    double seconds;
};

const Kind Kinds[] = {
    {"wav16-stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2.0},
    {"flac24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, 2.0},
    {"wav-float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1, 1.5},
    {"aiff8", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 8000, 3, 1.0},
    {"rf64-16", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 16000, 1, 1.0},
    // Lossy: tavstream cannot give back its samples and refuses it.
    {"wav-ima-adpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 16000, 1, 1.0},
};

int Make(const std::string& kindName, const std::string& path) {
    for (const Kind& kind : Kinds) {
        if (kindName != kind.name) {
            continue;
        }
        SF_INFO info{};
        info.samplerate = kind.sampleRate;
        info.channels = kind.channels;
        info.format = kind.format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (file == nullptr) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
            return 1;
        }
        const auto samples = static_cast<std::size_t>(kind.seconds * kind.sampleRate) *
                             static_cast<std::size_t>(kind.channels);
        std::vector<int> data(samples);
        std::uint32_t state = 12345;
        for (std::size_t i = 0; i < samples; ++i) {
            state = state * 1664525u + 1013904223u;
            // Every 4000th stretch of 200 samples is digital silence.
            data[i] = (i % 4000) < 200 ? 0 : static_cast<int>(state & 0xffffff00u);
        }
        const auto frames = static_cast<sf_count_t>(samples / kind.channels);
        const bool ok = sf_writef_int(file, data.data(), frames) == frames;
        sf_close(file);
        return ok ? 0 : 1;
    }
    std::fprintf(stderr, "unknown kind %s\n", kindName.c_str());
    return 1;
}

bool ReadAll(const std::string& path, SF_INFO& info, std::vector<double>& samples) {
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    // Doubles hold every 32-bit integer and float sample exactly.
    std::vector<double> chunk(4096 * static_cast<std::size_t>(info.channels));
    sf_count_t got;
    while ((got = sf_readf_double(file, chunk.data(), 4096)) > 0) {
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
    }
    sf_close(file);
    return true;
}

int Compare(const std::string& a, const std::string& b) {
    SF_INFO infoA{};
    SF_INFO infoB{};
    std::vector<double> samplesA;
    std::vector<double> samplesB;
    if (!ReadAll(a, infoA, samplesA) || !ReadAll(b, infoB, samplesB)) {
        return 1;
    }
    if (infoA.samplerate != infoB.samplerate || infoA.channels != infoB.channels ||
        (infoA.format & SF_FORMAT_SUBMASK) != (infoB.format & SF_FORMAT_SUBMASK)) {
        std::fprintf(stderr, "formats differ: %d Hz %d ch 0x%x, %d Hz %d ch 0x%x\n",
                     infoA.samplerate, infoA.channels, infoA.format, infoB.samplerate,
                     infoB.channels, infoB.format);
        return 1;
    }
    if (samplesA.size() != samplesB.size()) {
        std::fprintf(stderr, "lengths differ: %zu and %zu samples\n", samplesA.size(),
                     samplesB.size());
        return 1;
    }
    for (std::size_t i = 0; i < samplesA.size(); ++i) {
        if (samplesA[i] != samplesB[i]) {
            std::fprintf(stderr, "sample %zu differs: %.17g and %.17g\n", i, samplesA[i],
                         samplesB[i]);
            return 1;
        }
    }
    std::printf("same: %zu samples\n", samplesA.size());
    return 0;
}

// The number after `name='` in `element`, or NaN.
double Attribute(const std::string& element, const std::string& name) {
    const auto at = element.find(" " + name + "='");
    return at == std::string::npos ? std::nan("")
                                   : std::strtod(element.c_str() + at + name.size() + 3, nullptr);
}

// While the Writer is paused, the Reader gets silence and the library holds
// nothing: a line above 0 there draws what no one reported. The last pixel
// of a span is left out, where the Writer may already be back.
int ChartSilence(const std::string& path) {
    std::ifstream in(path);
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The plot's frame and the silence colour, as the chart draws them.
    const double zeroY = 400;
    const auto line = svg.find("<polyline ");
    const auto points = line == std::string::npos ? line : svg.find("points='", line);
    if (points == std::string::npos) {
        std::fprintf(stderr, "%s: no line\n", path.c_str());
        return 1;
    }
    const auto pointsEnd = svg.find('\'', points + 8);
    std::istringstream pointText(svg.substr(points + 8, pointsEnd - points - 8));
    std::vector<std::pair<double, double>> linePoints;
    double x = 0;
    double y = 0;
    char comma = 0;
    while (pointText >> x >> comma >> y) {
        linePoints.emplace_back(x, y);
    }

    int spans = 0;
    int checked = 0;
    for (auto at = svg.find("<rect "); at != std::string::npos; at = svg.find("<rect ", at + 1)) {
        const std::string rect = svg.substr(at, svg.find("/>", at) - at);
        if (rect.find("fill='#f5a623'") == std::string::npos || Attribute(rect, "y") != 110 ||
            Attribute(rect, "height") != 290) {
            continue;  // not a silence span over the plot
        }
        const double start = Attribute(rect, "x");
        const double end = start + Attribute(rect, "width");
        ++spans;
        for (const auto& [px, py] : linePoints) {
            if (px > start + 1 && px < end - 1.5) {
                ++checked;
                if (py < zeroY - 0.01) {
                    std::fprintf(stderr,
                                 "line at y=%g (not 0 bytes) at x=%g, inside silence %g-%g\n", py,
                                 px, start, end);
                    return 1;
                }
            }
        }
    }
    if (checked == 0) {
        std::fprintf(stderr, "%s: %d silence spans, no point of the line inside one\n",
                     path.c_str(), spans);
        return 1;
    }
    std::printf("chart: %d points inside %d silence spans, all at 0 bytes\n", checked, spans);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "make") == 0) {
        return Make(argv[2], argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0) {
        return Compare(argv[2], argv[3]);
    }
    if (argc == 3 && std::strcmp(argv[1], "chart-silence") == 0) {
        return ChartSilence(argv[2]);
    }
    std::fprintf(stderr,
                 "usage: tavstream_testfile make KIND PATH | compare A B | chart-silence SVG\n");
    return 2;
}
