// Counting the sets of the data event that Read2 has not yet seen consumed.
#ifndef BEXO_TAV_WAKE_COUNT_H
#define BEXO_TAV_WAKE_COUNT_H

#include <cstdint>

namespace Velmor::Capture::Internal {

// The count lives in one byte of the exported class's padding, so it stops
// at its top instead of wrapping to 0: a count that errs high only costs a
// reset of the event that was not needed, one that wrapped would skip a reset
// and cost a wake-up for nothing.
inline void CountSet(std::uint8_t& sets) {
    if (sets < UINT8_MAX) {
        ++sets;
    }
}

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_WAKE_COUNT_H
