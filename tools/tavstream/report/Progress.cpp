/*
 * Shows a running stream's progress on stderr by overwriting one terminal line. Draw computes the
 * line from counters it loads from the shared stream state, and remembers the widest line so that
 * a later Clear can blank it out.
 */
#include "report/Progress.h"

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
    const double position = static_cast<double>(shared.readPosition.load());
    const double rate = shared.format.BytesPerSecond();
    const auto silence = static_cast<long long>(shared.silence.load());
    const auto skipped = static_cast<long long>(shared.skipped.load());
    int width = 0;
    if (shared.expectedBytes >= 0) {
        const double total = static_cast<double>(shared.expectedBytes);
        // An empty input counts as complete, which avoids 0/0. The cap keeps filled within
        // BarWidth, so the number of dots below can't go negative. Half way gives 15 of each
        // character.
        const double fraction = total > 0 ? std::min(1.0, position / total) : 1.0;
        const int filled = static_cast<int>(fraction * BarWidth);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(BarWidth - filled), '.');
        width = std::fprintf(stderr, "\r[%s] %3d%%  %.1f/%.1f s  silence %lld B  skipped %lld B ",
                             bar.c_str(), static_cast<int>(fraction * 100), position / rate,
                             total / rate, silence, skipped);
    } else {
        // A capture until Ctrl-C: how far it has got.
        width = std::fprintf(stderr, "\rrecording  %.1f s  silence %lld B  skipped %lld B ",
                             position / rate, silence, skipped);
    }
    std::fflush(stderr);
    // The leading carriage return takes no column, hence the minus one.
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
