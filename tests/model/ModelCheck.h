// Runs each operation on a real TavRingBuffer and on the model side by side,
// and compares the result, the bytes delivered, the bytes around them, every
// logged line and the notify event's state.
#ifndef BEXO_TAV_TESTS_MODEL_CHECK_H
#define BEXO_TAV_TESTS_MODEL_CHECK_H

#include <TavRingBuffer.h>

#include <cstddef>
#include <string>
#include <vector>

#include "../RecordingLogger.h"
#include "../TestEvent.h"
#include "Operations.h"
#include "RingModel.h"

namespace BexoModel {

class ModelCheck {
public:
    ModelCheck();

    // Empty when the library did what the model says; otherwise what differs.
    std::string Step(const Operation& operation);

    const RingModel& model() const { return _model; }

private:
    Velmor::Capture::Internal::ILogger* Logger(int id);
    std::string CompareLines(const Outcome& expected);
    static std::vector<char>& Data();

    // Manual-reset, so that looking at it does not clear it; declared before
    // the ring, so that it outlives it.
    BexoTests::TestEvent _notify{true};
    BexoTests::RecordingLogger _loggers[4];  // by LoggerId; [0] stands for null
    BexoTests::RecordingLogger _writerLogger;
    std::size_t _seen[4] = {};
    Velmor::Capture::Internal::TavRingBuffer _ring;
    RingModel _model;
    std::vector<char>& _data;  // where reads deliver, shared by all checks
};

}  // namespace BexoModel

#endif  // BEXO_TAV_TESTS_MODEL_CHECK_H
