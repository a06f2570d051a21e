/*
 * Redraws one status line on stderr from the stream's shared counters and wipes it again on
 * request. Draw remembers the widest line so far, and Clear blanks that many columns.
 */
#include "Progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace Tavstream {

namespace {

constexpr int BarWidth = 30;

}  // namespace

void ProgressBar::Draw(const StreamShared& shared) {
    if (!_enabled) {
        return;
    }
    const double total = static_cast<double>(shared.input.bytes.size());
    const double position = static_cast<double>(shared.readPosition.load());
    // An empty input counts as complete; otherwise 160000 of 320000 bytes gives 0.5, so 15 of the
    // 30 cells are filled.
    const double fraction = total > 0 ? position / total : 1.0;
    const int filled = static_cast<int>(fraction * BarWidth);
    const double rate = shared.input.format.BytesPerSecond();

    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(BarWidth - filled), '.');
    const int width =
        std::fprintf(stderr, "\r[%s] %3d%%  %.1f/%.1f s  silence %lld B  skipped %lld B ",
                     bar.c_str(), static_cast<int>(fraction * 100), position / rate, total / rate,
                     static_cast<long long>(shared.silence.load()),
                     static_cast<long long>(shared.skipped.load()));
    std::fflush(stderr);
    // fprintf counts the leading carriage return, which takes up no column, hence the 1.
    _width = std::max(_width, width - 1);
    _drawn = true;
}

void ProgressBar::Clear() {
    if (_drawn) {
        // Spaces rather than an escape sequence, which a Windows console
        // shows as text unless the program turns them on.
        std::fprintf(stderr, "\r%*s\r", _width, "");
        std::fflush(stderr);
        _drawn = false;
    }
}

}  // namespace Tavstream
