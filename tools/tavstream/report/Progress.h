// A one-line progress bar on stderr, redrawn in place. Only for a person at
// a terminal: when stderr is a pipe or a file, it draws nothing.
#ifndef TAVSTREAM_PROGRESS_H
#define TAVSTREAM_PROGRESS_H

#include "stream/Stream.h"

namespace Tavstream {

class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : _enabled(enabled) {}
    void Draw(const StreamShared& shared);
    // Removes the bar, so that the summary starts on a clean line.
    void Clear();

private:
    bool _enabled;
    bool _drawn = false;
    int _width = 0;  // of the widest line drawn
};

}  // namespace Tavstream

#endif  // TAVSTREAM_PROGRESS_H
