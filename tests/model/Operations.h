// The operations a model run drives, and how they are drawn: from a seeded
// generator in the model test, from the fuzzer's bytes in the fuzz target.
#ifndef BEXO_TAV_TESTS_OPERATIONS_H
#define BEXO_TAV_TESTS_OPERATIONS_H

#include <cstdint>
#include <string>

#include "RingModel.h"

namespace BexoModel {

enum class Kind { InitReader, InitWriter, UninitReader, UninitWriter, Write, Read, Read2 };

struct Operation {
    Kind kind = Kind::Read;
    bool withNotify = false;  // InitReader: pass the notify event
    int logger = NoLogger;    // InitReader: stored logger; Read/Read2: call logger
    bool dataNull = false;
    int sourceOffset = 0;  // Write: where in the source pattern data starts
    int bytes = 0;
};

std::string Describe(const Operation& operation);

// Where the choices come from.
class Chooser {
public:
    virtual ~Chooser() = default;
    // A value in [0, n), n > 0.
    virtual std::uint32_t Below(std::uint32_t n) = 0;
    virtual std::int32_t AnyInt() = 0;
};

// Draws the next operation. Counts come from a table weighted towards the
// edges of the present state (the end of the storage, what is available, the
// capacity) and the bad values (0, negatives, INT_MIN, INT_MAX). Read2 is kept
// to the paths that return at once, with short sleeps.
Operation NextOperation(Chooser& chooser, const RingModel& model);

}  // namespace BexoModel

#endif  // BEXO_TAV_TESTS_OPERATIONS_H
