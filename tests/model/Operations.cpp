/*
 * Turns a stream of choices into the next operation to run, and an operation into text for a
 * failure report. The kind is rolled first and then its arguments, with byte counts drawn around
 * the model's present state. The model is only read here, so the same choices and the same state
 * give the same operation. A Read2 that would wait is rewritten before it is returned.
 */
#include "Operations.h"

#include <climits>

namespace BexoModel {

using Velmor::Capture::Internal::RingBufferCapacity;

std::string Describe(const Operation& op) {
    const std::string args = std::string(op.dataNull ? "null" : "data") + ", " +
                             std::to_string(op.bytes) + ", logger " + std::to_string(op.logger);
    switch (op.kind) {
        case Kind::InitReader:
            return std::string("Initialize(") + (op.withNotify ? "event" : "null") +
                   ", Reader, logger " + std::to_string(op.logger) + ")";
        case Kind::InitWriter:
            return "Initialize(null, Writer, writer's logger)";
        case Kind::UninitReader:
            return "Uninitialize(Reader)";
        case Kind::UninitWriter:
            return "Uninitialize(Writer)";
        case Kind::Write:
            return std::string("Write(") + (op.dataNull ? "null" : "source+") +
                   (op.dataNull ? "" : std::to_string(op.sourceOffset)) + ", " +
                   std::to_string(op.bytes) + ")";
        case Kind::Read:
            return "Read(" + args + ")";
        case Kind::Read2:
            return "Read2(" + args + ")";
    }
    return "?";
}

namespace {

// Draws one count out of twenty equally likely cases; the default takes nine of them, so small
// valid counts are the commonest.
int PickCount(Chooser& c, const RingModel& model) {
    const int capacity = RingBufferCapacity;
    const int toEnd = capacity - model.writePosition();
    const int available = model.capacity() == 0 ? 0 : model.Available();
    switch (c.Below(20)) {
        case 0:
            return 0;
        case 1:
            return -1 - static_cast<int>(c.Below(1000));
        case 2:
            return INT_MIN;
        case 3:
            return INT_MAX;
        case 4:
            return c.AnyInt();
        case 5:
            // Below(3) - 1 is -1, 0 or 1, so this gives the capacity or a neighbour. One above it
            // is cut down by Write and refused by Read2.
            return capacity + static_cast<int>(c.Below(3)) - 1;
        case 6:
            // Writing exactly toEnd bytes brings the write position back to 0 in one piece; one
            // byte more splits the copy in two.
            return toEnd + static_cast<int>(c.Below(3)) - 1;
        case 7:
            // With nothing available this gives -1, 0 or 1, so it can also be a bad count.
            return available + static_cast<int>(c.Below(3)) - 1;
        case 8:
            return 1 + static_cast<int>(c.Below(capacity));
        case 9:
        case 10:
            return 1 + static_cast<int>(c.Below(65536));
        default:
            return 1 + static_cast<int>(c.Below(1024));
    }
}

}  // namespace

Operation NextOperation(Chooser& c, const RingModel& model) {
    Operation op;
    const std::uint32_t roll = c.Below(100);
    // The limits are cumulative: 6 in 100 for each start, 4 for each stop, then 30 for Write and
    // 25 each for Read and Read2.
    if (roll < 6) {
        op.kind = Kind::InitReader;
        op.withNotify = c.Below(2) == 1;
        op.logger = static_cast<int>(c.Below(3));  // null, A or B
        return op;
    }
    if (roll < 12) {
        op.kind = Kind::InitWriter;
        return op;
    }
    if (roll < 16) {
        op.kind = Kind::UninitReader;
        return op;
    }
    if (roll < 20) {
        op.kind = Kind::UninitWriter;
        return op;
    }
    op.kind = roll < 50 ? Kind::Write : roll < 75 ? Kind::Read : Kind::Read2;
    op.dataNull = c.Below(20) == 0;
    op.bytes = PickCount(c, model);
    if (op.kind == Kind::Write) {
        // The capacity itself is a possible offset and Write copies up to a capacity from there,
        // so the source must hold twice the capacity.
        op.sourceOffset = static_cast<int>(c.Below(RingBufferCapacity + 1));
        return op;
    }
    op.logger = c.Below(8) == 0 ? NoLogger : CallLogger;
    if (op.kind == Kind::Read2) {
        if (model.Read2WouldBlock(op.dataNull, op.bytes)) {
            // Ask for what is there instead: a wait needs a second thread.
            const int available = model.Available();
            if (available == 0) {
                // Read takes the same arguments and returns at once on a shortage.
                op.kind = Kind::Read;
            } else {
                // With 100 bytes available and 300 asked for, the count becomes 1 to 100, which no
                // longer waits.
                op.bytes = 1 + static_cast<int>(c.Below(available));
            }
        } else if (!op.dataNull && op.bytes > 64 && op.bytes <= RingBufferCapacity &&
                   model.readerStarted() && model.capacity() != 0 && !model.writerStarted() &&
                   model.Available() < op.bytes) {
            // Silence with no Writer sleeps bytes/32 ms: keep it to 2 ms
            // (or a read of what is there, when that is as much).
            op.bytes = 1 + static_cast<int>(c.Below(64));
        }
    }
    return op;
}

}  // namespace BexoModel
