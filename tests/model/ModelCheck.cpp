/*
 * Runs each operation on both a model and a real ring and returns their differences as text, empty
 * when the two agree. Step asks the model first, because its predicted result sizes the part of
 * the read buffer to prepare, and then makes the same call on the ring. After that it compares the
 * return values, the delivered bytes, the notify event and, through CompareLines, the log
 * messages. Model, ring and log positions carry over from step to step, so a difference can depend
 * on the operations before it.
 */
#include "ModelCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "../StreamPattern.h"

namespace BexoModel {

using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::RingBufferCapacity;

namespace {

// Fill for the read buffer before a read. The cast gives it the type of the buffer's elements, so
// that comparing with `_data[i]` also works where char is signed and 0xA5 (165) does not fit.
constexpr char Untouched = static_cast<char>(0xA5);
// Bytes after the delivered ones that must keep their old value.
constexpr int Guard = 64;

// Write's source, the test stream's bytes: twice the capacity, so that any
// offset up to the capacity leaves at least the capacity of bytes to read.
const std::vector<char>& Source() {
    // Built on the first call and kept: 2 * 5760000 + 1 = 11520001 bytes, which still fits the int
    // that FillPattern takes.
    static const std::vector<char> source = [] {
        std::vector<char> bytes(2 * static_cast<std::size_t>(RingBufferCapacity) + 1);
        BexoTests::FillPattern(bytes.data(), 0, static_cast<int>(bytes.size()));
        return bytes;
    }();
    return source;
}

// Cuts each wchar_t down to a char, so only ASCII text is sure to come through. It serves the
// printed differences alone; messages are compared as wide strings.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string Show(LogLevel level, const std::wstring& function, const std::wstring& message) {
    return std::string(level == LogLevel::Error ? "Error " : "Info ") + Narrow(function) + " \"" +
           Narrow(message) + "\"";
}

}  // namespace

// One buffer for all checks: clearing 5.76 MB for each fuzz input would
// cost more than the input's operations.
std::vector<char>& ModelCheck::Data() {
    // The extra Guard bytes leave room to watch behind a read of the full capacity. Old contents
    // stay between steps, so Step must refill the part it is going to inspect.
    static std::vector<char> data(static_cast<std::size_t>(RingBufferCapacity) + Guard);
    return data;
}

ModelCheck::ModelCheck() : _data(Data()) {}

ILogger* ModelCheck::Logger(int id) { return id == NoLogger ? nullptr : &_loggers[id]; }

// Compares logger by logger: the order of lines within one logger counts, the order between
// loggers does not. Step has to call this once for every operation, whatever else differed, or the
// unread entries would be charged to the next one.
std::string ModelCheck::CompareLines(const Outcome& expected) {
    std::ostringstream diff;
    for (int id = ReaderLoggerA; id <= CallLogger; ++id) {
        const std::vector<BexoTests::LogEntry> all = _loggers[id].Entries();
        // Only the entries since the last step: with `_seen[id]` at 3 and 5 entries logged, these
        // are entries 3 and 4.
        const std::vector<BexoTests::LogEntry> actual(all.begin() + _seen[id], all.end());
        _seen[id] = all.size();
        std::vector<ExpectedLine> wanted;
        for (const ExpectedLine& line : expected.lines) {
            if (line.logger == id) {
                wanted.push_back(line);
            }
        }
        // Equal sizes come first, since they keep `wanted[i]` in range. The source line need only
        // be positive, as the model predicts no number for it.
        bool same = actual.size() == wanted.size();
        for (std::size_t i = 0; same && i < actual.size(); ++i) {
            same = actual[i].level == wanted[i].level && actual[i].function == wanted[i].function &&
                   actual[i].message == wanted[i].message && actual[i].module == L"BexoAudio" &&
                   actual[i].className == L"TavRingBuffer" && actual[i].line > 0;
        }
        if (!same) {
            diff << "  logger " << id << " expected:\n";
            for (const ExpectedLine& line : wanted) {
                diff << "    " << Show(line.level, line.function, line.message) << "\n";
            }
            diff << "  logger " << id << " got:\n";
            for (const BexoTests::LogEntry& entry : actual) {
                diff << "    " << Show(entry.level, entry.function, entry.message) << " module \""
                     << Narrow(entry.module) << "\" class \"" << Narrow(entry.className)
                     << "\" line " << entry.line << "\n";
            }
        }
    }
    // No position is kept for this logger, so the test covers all its entries, not just those of
    // the current step.
    if (!_writerLogger.Entries().empty()) {
        diff << "  the Writer's logger received a message\n";
    }
    return diff.str();
}

std::string ModelCheck::Step(const Operation& op) {
    Outcome expected;
    // Calls that return nothing leave these values alone, so the model's Outcome must hold 0 and
    // true for them.
    int result = 0;
    bool initialized = true;
    bool checkData = false;
    switch (op.kind) {
        case Kind::InitReader:
            expected = _model.Initialize(op.withNotify, true, op.logger);
            initialized = _ring.Initialize(op.withNotify ? _notify.Handle() : nullptr, true,
                                           Logger(op.logger));
            break;
        case Kind::InitWriter:
            // The model is told of no logger here although the ring gets one: the Writer's logger
            // is expected to stay silent.
            expected = _model.Initialize(false, false, NoLogger);
            initialized = _ring.Initialize(nullptr, false, &_writerLogger);
            break;
        case Kind::UninitReader:
            expected = _model.Uninitialize(true);
            _ring.Uninitialize(true);
            break;
        case Kind::UninitWriter:
            expected = _model.Uninitialize(false);
            _ring.Uninitialize(false);
            break;
        case Kind::Write: {
            const char* data = op.dataNull ? nullptr : Source().data() + op.sourceOffset;
            expected = _model.Write(data, op.bytes);
            result = _ring.Write(data, op.bytes);
            break;
        }
        case Kind::Read:
        case Kind::Read2: {
            expected = op.kind == Kind::Read ? _model.Read(op.dataNull, op.bytes, op.logger)
                                             : _model.Read2(op.dataNull, op.bytes, op.logger);
            // For an expected result of 640, 704 bytes are filled; the cap is the buffer's size,
            // 5760064.
            const std::size_t watched =
                std::min(_data.size(), static_cast<std::size_t>(expected.result) + Guard);
            std::memset(_data.data(), Untouched, watched);
            char* data = op.dataNull ? nullptr : _data.data();
            result = op.kind == Kind::Read ? _ring.Read(data, op.bytes, Logger(op.logger))
                                           : _ring.Read2(data, op.bytes, Logger(op.logger));
            checkData = true;
            break;
        }
    }

    std::ostringstream diff;
    if (result != expected.result) {
        diff << "  result " << result << ", expected " << expected.result << "\n";
    }
    if (initialized != expected.initialized) {
        diff << "  Initialize returned " << initialized << "\n";
    }
    // With a different result the fill would not match the range checked below, and
    // `expected.data` could be shorter than the bytes compared.
    if (checkData && result == expected.result) {
        if (result > 0 && std::memcmp(_data.data(), expected.data.data(), result) != 0) {
            const auto mismatch =
                std::mismatch(expected.data.begin(), expected.data.end(), _data.begin());
            diff << "  delivered bytes differ from offset "
                 << (mismatch.first - expected.data.begin()) << "\n";
        }
        const std::size_t end = std::min(_data.size(), static_cast<std::size_t>(result) + Guard);
        // After a read of 640 bytes this looks at bytes 640 to 703 and reports only the first that
        // changed.
        for (std::size_t i = static_cast<std::size_t>(result); i < end; ++i) {
            if (_data[i] != Untouched) {
                diff << "  byte " << i << " past the delivered ones was written\n";
                break;
            }
        }
    }
    // Checked after every kind of operation, so a wrong set or reset shows up in the step that
    // caused it.
    const bool signalled = _notify.IsSignalled();
    if (signalled != _model.notifySignalled()) {
        diff << "  notify event " << (signalled ? "signalled" : "not signalled") << ", expected "
             << (_model.notifySignalled() ? "signalled" : "not signalled") << "\n";
    }
    diff << CompareLines(expected);
    return diff.str();
}

}  // namespace BexoModel
