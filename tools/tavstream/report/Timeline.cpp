#include "report/Timeline.h"

#include <TavRingBuffer.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "BadInput.h"

namespace Tavstream {

namespace {

constexpr double Width = 960;
constexpr double Height = 450;
constexpr double Left = 80;
constexpr double Right = 930;
constexpr double Top = 110;
constexpr double Bottom = 400;

struct SpanStyle {
    const char* color;
    const char* label;
    double opacity;  // translucent over the plot, solid in a lane
};
constexpr SpanStyle SilenceStyle{"#f5a623", "silence delivered", 0.3};
constexpr SpanStyle OverrunStyle{"#d0021b", "overrun: unread bytes overwritten, then skipped", 0.3};
constexpr SpanStyle StallStyle{"#7f7f7f", "Reader stalled", 1.0};
constexpr SpanStyle PauseStyle{"#4a90e2", "Writer paused", 1.0};

// 1, 2 or 5 times a power of ten, so that about `count` ticks cover `range`.
double TickStep(double range, int count) {
    const double raw = range / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= raw) {
            return factor * power;
        }
    }
    return 10.0 * power;
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string ByteLabel(double bytes, double scale) {
    if (scale >= 1e6) {
        return Format("%g MB", bytes / 1e6);
    }
    if (scale >= 1e3) {
        return Format("%g KB", bytes / 1e3);
    }
    return Format("%g B", bytes);
}

std::string TimeLabel(double seconds, double step) {
    if (step < 0.001) {
        return Format("%g ms", std::round(seconds * 1e6) / 1e3);
    }
    return Format("%g s", std::round(seconds * 1e3) / 1e3);
}

std::string EscapeXml(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

class Chart {
public:
    Chart(double seconds, double maxBytes) : _seconds(seconds), _maxBytes(maxBytes) {}
    double X(double t) const { return Left + (Right - Left) * t / _seconds; }
    double Y(double bytes) const { return Bottom - (Bottom - Top) * bytes / _maxBytes; }

private:
    double _seconds;
    double _maxBytes;
};

// Silence and overruns concern the data, and shade the whole plot.
void DrawSpans(std::ostream& out, const Chart& chart, const std::vector<Span>& spans,
               const SpanStyle& style) {
    for (const Span& span : spans) {
        const double x = chart.X(span.start);
        // At least one pixel wide, so that a short span still shows.
        const double width = std::max(1.0, chart.X(span.end) - x);
        out << "<rect x='" << x << "' y='" << Top << "' width='" << width << "' height='"
            << Bottom - Top << "' fill='" << style.color << "' fill-opacity='" << style.opacity
            << "'/>\n";
    }
}

// Pauses and stalls concern one side, and get a lane of that side above the
// plot, so that they never hide the shading of what they caused.
void DrawLane(std::ostream& out, const Chart& chart, const std::vector<Span>& spans,
              const SpanStyle& style, const char* name, double y) {
    out << "<text x='" << Left - 8 << "' y='" << y + 9
        << "' text-anchor='end' font-family='sans-serif' font-size='11' fill='#333'>" << name
        << "</text>\n";
    out << "<rect x='" << Left << "' y='" << y << "' width='" << Right - Left
        << "' height='10' fill='#f4f4f4'/>\n";
    for (const Span& span : spans) {
        const double x = chart.X(span.start);
        const double width = std::max(1.0, chart.X(span.end) - x);
        out << "<rect x='" << x << "' y='" << y << "' width='" << width << "' height='10' fill='"
            << style.color << "'/>\n";
    }
}

// Each pixel column spans the counts reported within it, from the lowest to
// the highest (a Reader that drains the ring block by block makes the count
// swing many times per pixel), and the line leaves it at the last count
// reported: that is what holds until the next report, not the highest.
void DrawLine(std::ostream& out, const Chart& chart, const std::vector<BufferedSample>& samples) {
    if (samples.empty()) {
        return;
    }
    struct Column {
        int x;
        double low;
        double high;
        double last;
    };
    std::vector<Column> columns;
    for (const BufferedSample& sample : samples) {
        const int x = static_cast<int>(std::lround(chart.X(sample.time)));
        const double bytes = static_cast<double>(sample.buffered);
        if (!columns.empty() && columns.back().x == x) {
            Column& column = columns.back();
            column.low = std::min(column.low, bytes);
            column.high = std::max(column.high, bytes);
            column.last = bytes;
        } else {
            columns.push_back({x, bytes, bytes, bytes});
        }
    }
    // Steps: the count holds until the Reader sees it change.
    out << "<polyline fill='none' stroke='#1f3a93' stroke-width='1.5' points='";
    double previousY = chart.Y(columns.front().last);
    for (const Column& column : columns) {
        out << column.x << ',' << previousY << ' ';
        if (column.low != column.high) {
            out << column.x << ',' << chart.Y(column.high) << ' ' << column.x << ','
                << chart.Y(column.low) << ' ';
        }
        previousY = chart.Y(column.last);
        out << column.x << ',' << previousY << ' ';
    }
    out << "'/>\n";
}

void DrawAxes(std::ostream& out, const Chart& chart, double seconds, double maxBytes) {
    out << "<g font-family='sans-serif' font-size='12' fill='#333'>\n";
    const double yStep = TickStep(maxBytes, 5);
    for (double bytes = 0; bytes <= maxBytes * 1.0001; bytes += yStep) {
        const double y = chart.Y(bytes);
        out << "<line x1='" << Left << "' x2='" << Right << "' y1='" << y << "' y2='" << y
            << "' stroke='#e5e5e5'/>\n";
        out << "<text x='" << Left - 8 << "' y='" << y + 4 << "' text-anchor='end'>"
            << ByteLabel(bytes, maxBytes) << "</text>\n";
    }
    const double tStep = TickStep(seconds, 8);
    for (double t = 0; t <= seconds * 1.0001; t += tStep) {
        const double x = chart.X(t);
        out << "<line x1='" << x << "' x2='" << x << "' y1='" << Bottom << "' y2='" << Bottom + 5
            << "' stroke='#333'/>\n";
        out << "<text x='" << x << "' y='" << Bottom + 20 << "' text-anchor='middle'>"
            << TimeLabel(t, tStep) << "</text>\n";
    }
    out << "<rect x='" << Left << "' y='" << Top << "' width='" << Right - Left << "' height='"
        << Bottom - Top << "' fill='none' stroke='#333'/>\n";
    out << "<text x='" << (Left + Right) / 2 << "' y='" << Height - 15
        << "' text-anchor='middle'>time since the stream started</text>\n";
    out << "<text transform='translate(18," << (Top + Bottom) / 2
        << ") rotate(-90)' text-anchor='middle'>bytes buffered (written, not yet read)</text>\n";
    out << "</g>\n";
}

void DrawLegend(std::ostream& out) {
    out << "<g font-family='sans-serif' font-size='12' fill='#333'>\n";
    double x = Left;
    const double y = 50;
    out << "<line x1='" << x << "' x2='" << x + 18 << "' y1='" << y - 4 << "' y2='" << y - 4
        << "' stroke='#1f3a93' stroke-width='2'/><text x='" << x + 24 << "' y='" << y
        << "'>buffered</text>\n";
    x += 100;
    for (const SpanStyle* style : {&SilenceStyle, &OverrunStyle, &StallStyle, &PauseStyle}) {
        out << "<rect x='" << x << "' y='" << y - 10 << "' width='14' height='12' fill='"
            << style->color << "' fill-opacity='" << style->opacity << "'/><text x='" << x + 20
            << "' y='" << y << "'>" << style->label << "</text>\n";
        x += 30 + 6.5 * std::string(style->label).size();
    }
    out << "</g>\n";
}

}  // namespace

TimelineFile::TimelineFile(const std::string& path)
    : _file(path, "timeline"), _out(_file.TempPath(), std::ios::binary) {
    if (!_out) {
        throw BadInput("cannot write timeline '" + path + "': " + std::strerror(errno));
    }
}

void TimelineFile::Discard() {
    _out.close();
    _file.Discard();
}

void TimelineFile::Write(const std::string& title, const ReaderReport& reader,
                         const WriterReport& writer) {
    errno = 0;  // what a failed write leaves is the reason given
    double seconds = std::max(reader.seconds, writer.seconds);
    std::int64_t maxBuffered = 0;
    for (const BufferedSample& sample : reader.samples) {
        seconds = std::max(seconds, sample.time);
        maxBuffered = std::max(maxBuffered, sample.buffered);
    }
    if (seconds <= 0) {
        seconds = 1e-3;
    }
    // The ring's capacity is drawn once the count comes near it.
    const double capacity = Velmor::Capture::Internal::RingBufferCapacity;
    double maxBytes = std::max<double>(static_cast<double>(maxBuffered) * 1.1, 1000.0);
    const bool showCapacity = maxBytes > capacity * 0.5;
    if (showCapacity) {
        maxBytes = std::max(maxBytes, capacity * 1.05);
    }
    const double yStep = TickStep(maxBytes, 5);
    maxBytes = std::ceil(maxBytes / yStep) * yStep;
    const Chart chart(seconds, maxBytes);

    std::ostream& out = _out;
    out << "<?xml version='1.0' encoding='UTF-8'?>\n"
        << "<svg xmlns='http://www.w3.org/2000/svg' width='" << Width << "' height='" << Height
        << "' viewBox='0 0 " << Width << ' ' << Height << "'>\n"
        << "<rect width='100%' height='100%' fill='white'/>\n"
        << "<text x='" << Left << "' y='28' font-family='sans-serif' font-size='16' "
        << "font-weight='bold' fill='#222'>" << EscapeXml(title) << "</text>\n";
    DrawLegend(out);
    DrawLane(out, chart, writer.pauses, PauseStyle, "Writer", Top - 36);
    DrawLane(out, chart, reader.stalls, StallStyle, "Reader", Top - 22);
    DrawSpans(out, chart, reader.silenceSpans, SilenceStyle);
    DrawSpans(out, chart, reader.overrunSpans, OverrunStyle);
    DrawAxes(out, chart, seconds, maxBytes);
    if (showCapacity) {
        const double y = chart.Y(capacity);
        out << "<line x1='" << Left << "' x2='" << Right << "' y1='" << y << "' y2='" << y
            << "' stroke='#d0021b' stroke-dasharray='6,4'/>\n"
            << "<text x='" << Right - 4 << "' y='" << y - 5
            << "' text-anchor='end' font-family='sans-serif' font-size='12' fill='#d0021b'>"
            << "capacity 5,760,000 bytes</text>\n";
    }
    DrawLine(out, chart, reader.samples);
    out << "</svg>\n";
    out.flush();
    _out.close();
    if (!_out) {
        // The stream keeps no reason: errno, where the failed write left it.
        const int error = errno;
        throw std::runtime_error("cannot write timeline '" + _file.FinalPath() + "'" +
                                 (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    }
}

}  // namespace Tavstream
