// A Writer, a Reader and a third thread that starts and stops both roles at
// random, on one ring buffer, for each way of reading (Read, Read2, Read with
// a notify event). The Reader checks every call: each byte is the next one
// of the stream, or silence on a path where silence is due, or the first
// byte after a skip that an overrun or a Reader start explains exactly.
//
// What the Reader can know: the role changes the third thread recorded
// (Timeline.h) and the read trace line of each call, which gives the ring's
// counters at the read. A read's start must be where the previous read of
// the same epoch (the time between two Reader starts) ended, or 0 in a new
// epoch, or, when the Writer had lapped that point, exactly the capacity
// behind the total written; and the bytes must be the stream's bytes there.
// When a role change during the call leaves more than one epoch possible,
// each is kept as a hypothesis until the bytes rule it out.
//
// A watchdog ends the process with every thread's state if one stops
// making progress. BEXO_STRESS_SECONDS (per way of reading, default 2) and
// BEXO_STRESS_BYTES (written, per way, default 2 GiB) bound the run.
#include <TavRingBuffer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../StreamPattern.h"
#include "../TestEvent.h"
#include "../TraceFormat.h"
#include "Timeline.h"

namespace BexoStress {
namespace {

using BexoTests::FillPattern;
using BexoTests::FirstMismatch;
using BexoTests::ParseReadLine;
using BexoTests::ReadTrace;
using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::LogLevel;
using Velmor::Capture::Internal::RingBufferCapacity;
using Velmor::Capture::Internal::TavRingBuffer;
using Clock = std::chrono::steady_clock;

// Chooses the call the Reader makes and the outcomes Check accepts. Notify also calls Read, but
// with an event handed over at each Reader start, which makes Read all-or-nothing.
enum class Mode { Read, Read2, Notify };

// Fill value of the Reader's buffer before each call. It is not zero, so silence written too far
// shows up as well as stream bytes do.
constexpr char Untouched = static_cast<char>(0xA5);
// Bytes past the delivered ones that must keep the fill value. The buffer has this many beyond
// MaxRequest, so the check stays in bounds even after a full read.
constexpr int Guard = 32;
constexpr int MaxRequest = 8192;  // Read2 with no Writer sleeps up to 256 ms
constexpr int MaxBlock = 262144;
// Time one thread may go without its call counter moving; it has to stay well above each
// deliberate sleep in the loops below.
constexpr auto WatchdogLimit = std::chrono::seconds(20);

// An unset or empty variable gives the fallback; text that atof cannot parse gives 0, not the
// fallback.
double EnvNumber(const char* name, double fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atof(text) : fallback;
}

// The messages of one Read or Read2 call; only the Reader's thread uses it.
class CallLog : public ILogger {
public:
    // Copies the text, since Check reads it after the call has returned. The order matters: the
    // last line is taken as the outcome of the call.
    int Log(LogLevel level, const wchar_t*, const wchar_t* message, const wchar_t*, const wchar_t*,
            int) override {
        lines.emplace_back(level, message);
        return 0;
    }
    std::vector<std::pair<LogLevel, std::wstring>> lines;
};

// The Reader's stored logger: called from all three threads.
class CountingLogger : public ILogger {
public:
    // The counters guard no other data, so relaxed increments are enough even with three threads
    // calling in.
    int Log(LogLevel, const wchar_t*, const wchar_t* message, const wchar_t*, const wchar_t*,
            int) override {
        lines.fetch_add(1, std::memory_order_relaxed);
        if (std::wcscmp(message, L"Not enough data. Waiting for new data...") == 0) {
            waits.fetch_add(1, std::memory_order_relaxed);
        }
        return 0;
    }
    std::atomic<std::uint64_t> lines{0};
    std::atomic<std::uint64_t> waits{0};
};

// Progress of one thread, written by that thread and read by the monitor loop in Run without a
// lock. The atomics allow that, and doing only ever points at string literals, so a loaded pointer
// stays valid.
struct ThreadStatus {
    const char* name;
    std::atomic<const char*> doing{"starting"};
    std::atomic<std::uint64_t> calls{0};
    std::atomic<bool> finished{false};
};

// Cuts each wide character down to a char, which is good enough for the ASCII messages compared
// here; used only for failure texts.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Where the Reader may be: in which epoch, and where its last read ended.
struct Hypothesis {
    std::size_t epoch;
    // Counted in the ring's own counter, which restarts at 0 with each epoch. The position in the
    // stream is the epoch's base plus this: base 5000 and end 100 mean that stream byte 5100 comes
    // next.
    std::int64_t end;
    bool operator==(const Hypothesis& other) const {
        return epoch == other.epoch && end == other.end;
    }
};

// One run in one mode: the ring, the three threads' loops and the model they are judged by. The
// Writer and the role changer keep the model exact by sharing _order; the Reader never takes that
// lock and works from the recorded history instead.
class Stress {
public:
    // The timeline starts with both roles started, before the two Initialize calls make it true.
    // That is fine because no thread runs until Run.
    explicit Stress(Mode mode)
        : _mode(mode),
          _event(mode == Mode::Notify ? _notify.Handle() : nullptr),
          _timeline(InitialState(mode)) {
        _ring.Initialize(_event, true, &_stored);
        _ring.Initialize(nullptr, false, nullptr);
    }

    // Stops the Reader role while the stored logger and the event still exist; members are
    // destroyed only after this body. Run has already stopped the Writer role.
    ~Stress() { _ring.Uninitialize(true); }

    // Returns the first failure, or empty.
    std::string Run();

private:
    // Static because it runs in the constructor's initializer list, before the object is complete.
    static RoleState InitialState(Mode mode) {
        RoleState state;
        state.reader = state.writer = true;
        state.notify = mode == Mode::Notify;
        return state;
    }

    // Keeps only the first failure, since later ones may just follow from it, and tells every loop
    // to end. The Writer calls it while holding _order, so it must not take that lock.
    void Fail(const std::string& what) {
        std::lock_guard<std::mutex> guard(_failMutex);
        if (_failure.empty()) {
            _failure = what;
        }
        _stop = true;
    }

    void Writer();
    void Reader();
    void Changer();
    std::string Check(int request, int result, const CallLog& log, std::size_t before,
                      std::size_t after);
    std::string CheckData(const ReadTrace& trace, std::size_t before, std::size_t after);
    std::string Report() const;

    const Mode _mode;
    BexoTests::TestEvent _notify{false};  // outlives the ring
    void* const _event;                   // null unless the mode is Notify
    TavRingBuffer _ring;
    CountingLogger _stored;
    Timeline _timeline;

    // Held by the Writer around each Write and by the role changer around
    // each change, so that a Reader start knows the stream position exactly.
    std::mutex _order;
    // Bytes of the stream the ring has accepted so far; a Reader start copies it as the base of
    // the new epoch.
    std::int64_t _written = 0;  // under _order
    // The end of the block being written: no read can see beyond it.
    std::atomic<std::int64_t> _writtenHigh{0};

    std::atomic<bool> _stop{false};
    std::mutex _failMutex;
    std::string _failure;

    ThreadStatus _writerStatus{"Writer"};
    ThreadStatus _readerStatus{"Reader"};
    ThreadStatus _changerStatus{"role changer"};

    // The Reader's own, and statistics.
    std::vector<Hypothesis> _hypotheses{{0, 0}};
    std::vector<char> _buffer = std::vector<char>(MaxRequest + Guard);
    std::uint64_t _checkedBytes = 0, _dataReads = 0, _overrunSkips = 0, _epochChanges = 0;
    std::uint64_t _silences = 0, _emptyReads = 0;
};

// Writes the stream in blocks of random length. The position moves only by what Write accepted, so
// a block refused while the Writer role is stopped leaves no gap: the next block starts at the
// same stream byte.
void Stress::Writer() {
    std::mt19937_64 random(std::random_device{}());
    std::vector<char> block(MaxBlock);
    const auto limit = static_cast<std::int64_t>(EnvNumber("BEXO_STRESS_BYTES", 2147483648.0));
    std::int64_t position = 0;  // only this thread changes _written
    while (!_stop && position < limit) {
        const std::uint64_t roll = random() % 100;
        // Mostly small blocks, with 25 in 100 up to 32768 bytes and 5 in 100 up to MaxBlock.
        const int length = 1 + static_cast<int>(random() % (roll < 70   ? 4096
                                                            : roll < 95 ? 32768
                                                                        : MaxBlock));
        FillPattern(block.data(), position, length);
        _writerStatus.doing = "waiting for the order lock";
        {
            // Makes the Write and the update of _written one step for the role changer. Without it
            // a Reader start could fall between the two and record a base that lacks this block.
            std::lock_guard<std::mutex> guard(_order);
            _writerStatus.doing = "in Write";
            // Raised before the Write, because the Reader may see the new bytes before Write
            // returns, and CheckData rejects totals above this mark. At position 1000 with length
            // 500 it is 1500 during the call, and falls back to 1000 below if the block was
            // refused.
            _writtenHigh.store(position + length, std::memory_order_relaxed);
            const int stored = _ring.Write(block.data(), length);
            // The order lock is held: the last recorded change is in effect.
            const bool started = _timeline.Last().writer;
            // All or nothing: a started Writer must store the whole block, a stopped one must
            // store none of it.
            if (stored != (started ? length : 0)) {
                Fail("Write of " + std::to_string(length) + " bytes returned " +
                     std::to_string(stored) + " with the Writer " +
                     (started ? "started" : "stopped"));
            }
            position += stored;
            _written = position;
            _writtenHigh.store(position, std::memory_order_relaxed);
        }
        _writerStatus.calls.fetch_add(1, std::memory_order_relaxed);
        _writerStatus.doing = "pausing";
        // Read without the order lock, so it may be out of date, but it only decides the pause.
        // The pause comes after the lock is released, which lets the role changer in.
        if (_timeline.Last().writer == false) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else if (random() % 300 == 0) {
            // A rare gap of 1 to 4 ms in which the Reader can catch up and run short of data.
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 4));
        }
    }
    _writerStatus.doing = "done";
}

// Makes random role changes: 30 in 100 start the Reader, 15 stop it, 35 start the Writer and 20
// stop it. The current state is not looked at, so starting a started role and stopping a stopped
// one are exercised too.
void Stress::Changer() {
    std::mt19937_64 random(std::random_device{}());
    while (!_stop) {
        _changerStatus.doing = "sleeping";
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
        const std::uint64_t roll = random() % 100;
        _changerStatus.doing = "waiting for the order lock";
        // Held over both the record and the ring call, so the Writer never runs between them and
        // can take the last recorded state as the one in effect.
        std::lock_guard<std::mutex> guard(_order);
        _changerStatus.doing = "changing a role";
        if (roll < 30) {
            // Recorded before the ring call, here and in the other branches. The other way round,
            // a read could already act on the change and return before the timeline held it, and
            // Check would find nothing to explain the result.
            _timeline.Record([&](RoleState& s) {
                s.reader = true;
                s.notify = _mode == Mode::Notify;
                // Terminate is cleared only when both roles are started. After two stops, starting
                // the Reader leaves it set because the Writer is still stopped; the Writer's start
                // then clears it.
                s.terminate = s.terminate && !s.writer;
                // Each Reader start opens an epoch, even if the Reader was started already, and
                // the ring's counters are expected to begin again at 0.
                ++s.epoch;
                s.base = _written;
            });
            _ring.Initialize(_event, true, &_stored);
        } else if (roll < 45) {
            // Epoch and base stay as they are, since only a Reader start moves them.
            _timeline.Record([](RoleState& s) {
                s.reader = s.notify = false;
                s.terminate = true;
            });
            _ring.Uninitialize(true);
        } else if (roll < 80) {
            _timeline.Record([](RoleState& s) {
                s.writer = true;
                s.terminate = s.terminate && !s.reader;
            });
            _ring.Initialize(nullptr, false, nullptr);
        } else {
            // Stopping the Writer also drops the event in the model, and starting the Writer does
            // not bring it back; only a Reader start does.
            _timeline.Record([](RoleState& s) {
                s.writer = s.notify = false;
                s.terminate = true;
            });
            _ring.Uninitialize(false);
        }
        _changerStatus.calls.fetch_add(1, std::memory_order_relaxed);
    }
    _changerStatus.doing = "done";
}

// Calls the ring with random request sizes and hands each result to Check, together with the
// messages of that call and the timeline counts around it. It ends at the first problem, as later
// reads could not be judged from a position that is no longer known.
void Stress::Reader() {
    std::mt19937_64 random(std::random_device{}());
    CallLog log;
    while (!_stop) {
        const std::uint64_t roll = random() % 100;
        const int request = 1 + static_cast<int>(random() % (roll < 5    ? 16
                                                             : roll < 85 ? 2048
                                                                         : MaxRequest));
        // Covers exactly what the call may write plus the guard; Check relies on this fill to see
        // stray writes.
        std::memset(_buffer.data(), Untouched, request + Guard);
        log.lines.clear();
        if (_mode == Mode::Notify) {
            _readerStatus.doing = "waiting on the notify event";
            // The result of the wait is not used: the Read follows either way, so reads without a
            // signal are tested too.
            _notify.Wait(5);
        }
        // This count and the one after the call bracket it. A role change may take effect at an
        // unknown moment in between, so Check considers every state in that range.
        const std::size_t before = _timeline.Count();
        _readerStatus.doing = _mode == Mode::Read2 ? "in Read2" : "in Read";
        const int result = _mode == Mode::Read2 ? _ring.Read2(_buffer.data(), request, &log)
                                                : _ring.Read(_buffer.data(), request, &log);
        const std::size_t after = _timeline.Count();
        _readerStatus.doing = "checking";
        _readerStatus.calls.fetch_add(1, std::memory_order_relaxed);
        const std::string problem = Check(request, result, log, before, after);
        if (!problem.empty()) {
            std::ostringstream what;
            what << "Reader: " << problem << "\n  call asked " << request << ", returned " << result
                 << "; messages:";
            for (const auto& line : log.lines) {
                what << "\n    " << (line.first == LogLevel::Error ? "Error " : "Info ")
                     << Narrow(line.second);
            }
            Fail(what.str());
            break;
        }
        _readerStatus.doing = "pausing";
        if (random() % 3000 == 0) {
            // Late enough for the Writer to lap the Reader.
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 80));
        } else if (result == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    _readerStatus.doing = "done";
}

// Judges one call and returns the problem, or an empty string. The last message names the outcome;
// each outcome then has to match the return value, the buffer and at least one role state that
// held around the call.
std::string Stress::Check(int request, int result, const CallLog& log, std::size_t before,
                          std::size_t after) {
    if (log.lines.empty()) {
        return "no message";
    }
    const std::vector<RoleState> states = _timeline.During(before, after);
    // True if the flag had the value in at least one state around the call. More cannot be asked,
    // as it is unknown which of those states the call saw.
    const auto ever = [&](bool RoleState::*flag, bool value) {
        return std::any_of(states.begin(), states.end(),
                           [&](const RoleState& s) { return s.*flag == value; });
    };
    // Looks at Guard bytes from the given offset, not at the whole rest: a request of 100 that
    // delivered 60 has bytes 60 to 91 checked.
    const auto untouched = [&](int from) {
        return std::all_of(_buffer.begin() + from, _buffer.begin() + from + Guard,
                           [](char c) { return c == Untouched; });
    };
    const std::wstring& last = log.lines.back().second;
    // Before the outcome only Read2's wake-ups, or Read's shortage note.
    for (std::size_t i = 0; i + 1 < log.lines.size(); ++i) {
        const std::wstring& line = log.lines[i].second;
        // Read2 may wake up any number of times before its outcome. Read may log one shortage
        // note, as the first of exactly two lines.
        const bool fine = _mode == Mode::Read2
                              ? line == L"New data event received."
                              : line == L"Not enough data." && i == 0 && log.lines.size() == 2;
        if (!fine) {
            return "unexpected message before the outcome";
        }
    }

    ReadTrace trace{};
    if (ParseReadLine(last, trace)) {
        if (trace.bytes != request || trace.capacity != RingBufferCapacity ||
            trace.bytesToRead != result) {
            return "trace line disagrees with the call";
        }
        // Read2 either fills the whole request with data or delivers silence, which has its own
        // messages below.
        if (_mode == Mode::Read2 && result != request) {
            return "Read2 delivered less than asked";
        }
        if (_mode != Mode::Read2) {
            // The loop above has already established that a first line of two is the shortage
            // note, so the number of lines is enough here.
            const bool shortRead = result < request;
            const bool noted = log.lines.size() == 2;
            if (shortRead != noted) {
                return "\"Not enough data.\" and a short read must go together";
            }
            // With an event stored, a Read that lacks data must return nothing, so a partial read
            // needs a moment without the event.
            if (shortRead && _mode == Mode::Notify && !ever(&RoleState::notify, false)) {
                return "partial read while the notify event was stored";
            }
        }
        if (!untouched(result)) {
            return "bytes past the delivered ones were written";
        }
        // An empty read still goes on to CheckData, since its counters must fit the stream as
        // well.
        if (result == 0) {
            ++_emptyReads;
        }
        return CheckData(trace, before, after);
    }

    // Checks an outcome of silence; due says whether the role history allows it. The count is
    // compared first, so the zero test covers exactly the requested bytes.
    const auto silence = [&](bool due) -> std::string {
        if (_mode != Mode::Read2) {
            return "silence from Read";
        }
        if (!due) {
            return "silence that no role change explains";
        }
        if (result != request || !std::all_of(_buffer.begin(), _buffer.begin() + request,
                                              [](char c) { return c == 0; })) {
            return "silence that is not the requested count of zero bytes";
        }
        ++_silences;
        return untouched(request) ? "" : "bytes past the silence were written";
    };
    if (last == L"Terminate event received.") {
        return silence(ever(&RoleState::terminate, true));
    }
    if (last == L"TavRingBuffer not initialized by Writer.") {
        return silence(ever(&RoleState::writer, false));
    }
    // The two calls differ here: Read2 fills the buffer with silence, while Read returns 0 and
    // must leave the buffer alone.
    if (last == L"TavRingBuffer not initialized by Reader.") {
        if (_mode == Mode::Read2) {
            return silence(ever(&RoleState::reader, false));
        }
        if (!ever(&RoleState::reader, false)) {
            return "Reader reported stopped while started";
        }
        return result == 0 && untouched(0) ? "" : "a refused Read delivered bytes";
    }
    // The all-or-nothing answer to a shortage, acceptable only if the event was stored at some
    // moment around the call.
    if (last == L"Not enough data. Returning." && _mode == Mode::Notify) {
        if (!ever(&RoleState::notify, true)) {
            return "all-or-nothing read without a notify event";
        }
        ++_emptyReads;
        return result == 0 && untouched(0) ? "" : "an empty Read delivered bytes";
    }
    return "unexpected outcome";
}

// Tests the read against each pairing of a known Reader position with an epoch possible during the
// call. The pairings that explain both counters and bytes become the new hypotheses; if none does,
// the read is wrong.
std::string Stress::CheckData(const ReadTrace& t, std::size_t before, std::size_t after) {
    const std::int64_t size = t.size;
    const std::int64_t readPosition = t.readPosition;
    const int count = t.bytesToRead;
    // The trace gives the read position after the read, so the start is found by going back over
    // the delivered bytes.
    const std::int64_t start = readPosition - count;
    if (t.writePosition != size % RingBufferCapacity || start < 0 || readPosition > size) {
        return "counters out of their invariants";
    }
    const std::vector<RoleState> states = _timeline.During(before, after);
    // Loaded after the read returned, so it covers every block the read can have seen; it is
    // lowered only when a block was refused.
    const std::int64_t high = _writtenHigh.load(std::memory_order_relaxed);
    std::vector<Hypothesis> next;
    bool overrun = false, newEpoch = false;
    // Epochs only grow, so the first and last state around the call bound the candidates.
    for (std::size_t epoch = states.front().epoch; epoch <= states.back().epoch; ++epoch) {
        const std::int64_t base = _timeline.BaseOf(epoch);
        for (const Hypothesis& h : _hypotheses) {
            // The Reader cannot go back to an epoch before the one it was in.
            if (h.epoch > epoch) {
                continue;
            }
            const std::int64_t previousEnd = h.epoch == epoch ? h.end : 0;
            // Within an epoch the total written never falls below what was already read, and no
            // epoch can hold more than the Writer has produced.
            if (size < previousEnd || base + size > high) {
                continue;
            }
            // Take a capacity of 1000 and a previous end of 200. At size 1500 there are 1300
            // unread bytes, so the read must start at 500, the oldest byte still held. At size
            // 1200 exactly 1000 are unread, nothing is lost, and it must start at 200.
            const bool lapped = size - previousEnd > RingBufferCapacity;
            if (start != (lapped ? size - RingBufferCapacity : previousEnd)) {
                continue;
            }
            // The counters alone can fit several epochs; the bytes at base plus start tell them
            // apart. A read of 0 bytes has none to compare, so more than one hypothesis may
            // survive it.
            if (FirstMismatch(_buffer.data(), base + start, count) >= 0) {
                continue;
            }
            const Hypothesis survivor{epoch, readPosition};
            // Different old positions can lead to the same new one: hypotheses in epochs 3 and 4
            // both explain a read from 0 in epoch 5. Keeping it once stops the list from filling
            // with copies.
            if (std::find(next.begin(), next.end(), survivor) == next.end()) {
                next.push_back(survivor);
                overrun = overrun || lapped;
                newEpoch = newEpoch || epoch != h.epoch;
            }
        }
    }
    if (next.empty()) {
        std::ostringstream what;
        what << "bytes or counters no overrun or Reader start explains: read [" << start << ", "
             << readPosition << ") with _size " << size << " in epochs " << states.front().epoch
             << ".." << states.back().epoch << "; the Reader was at";
        for (const Hypothesis& h : _hypotheses) {
            what << " (epoch " << h.epoch << " base " << _timeline.BaseOf(h.epoch) << ", end "
                 << h.end << ")";
        }
        return what.str();
    }
    _hypotheses = std::move(next);
    _checkedBytes += count;
    ++_dataReads;
    // Adds 0 or 1 per read, however many hypotheses survived.
    _overrunSkips += overrun;
    _epochChanges += newEpoch;
    return {};
}

// Does not take _order, because the watchdog calls it when a thread may be stuck holding that
// lock. The count of changes leaves out the initial state.
std::string Stress::Report() const {
    std::ostringstream out;
    for (const ThreadStatus* t : {&_writerStatus, &_readerStatus, &_changerStatus}) {
        out << "  " << t->name << ": " << t->doing.load() << ", " << t->calls.load() << " calls"
            << (t->finished ? ", finished" : "") << "\n";
    }
    const RoleState last = _timeline.Last();
    out << "  roles: Reader " << (last.reader ? "started" : "stopped") << ", Writer "
        << (last.writer ? "started" : "stopped") << ", " << _timeline.Count() - 1
        << " changes; written " << _writtenHigh.load() << " bytes\n";
    return out.str();
}

// Starts the three threads, then polls them every 50 ms to end the run on time, to release a
// waiting Reader and to catch a stuck thread. Failures and statistics are looked at only after the
// joins.
std::string Stress::Run() {
    const double seconds = EnvNumber("BEXO_STRESS_SECONDS", 2);
    const auto begin = Clock::now();
    // finished is set after the body has returned, so a finished thread touches neither the ring
    // nor the timeline again.
    const auto run = [](ThreadStatus& status, auto body) {
        return std::thread([&status, body] {
            body();
            status.finished = true;
        });
    };
    std::thread writer = run(_writerStatus, [this] { Writer(); });
    std::thread reader = run(_readerStatus, [this] { Reader(); });
    std::thread changer = run(_changerStatus, [this] { Changer(); });

    // For each thread, the call count last seen and the time it last changed.
    std::vector<std::pair<std::uint64_t, Clock::time_point>> progress(3, {0, begin});
    bool shutDown = false;
    while (!(_writerStatus.finished && _readerStatus.finished && _changerStatus.finished)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto now = Clock::now();
        // Time ends the run for all threads; the byte limit ends only the Writer, and the other
        // two go on until the time is up.
        if (!_stop && now - begin > std::chrono::duration<double>(seconds)) {
            _stop = true;
        }
        // Waits for the role changer so that no later start can undo this stop, and for the Writer
        // so that no Write follows it. The Reader is left out of the condition because it may be
        // the one blocked.
        if (_stop && !shutDown && _writerStatus.finished && _changerStatus.finished) {
            // The last stop ends a Read2 that waits for data no one writes.
            std::lock_guard<std::mutex> guard(_order);
            _timeline.Record([](RoleState& s) {
                s.writer = s.notify = false;
                s.terminate = true;
            });
            _ring.Uninitialize(false);
            shutDown = true;
        }
        int index = 0;
        for (ThreadStatus* t : {&_writerStatus, &_readerStatus, &_changerStatus}) {
            auto& [calls, when] = progress[index++];
            // A finished thread makes no more calls, so its time is refreshed to keep the watchdog
            // off it.
            if (t->calls != calls || t->finished) {
                calls = t->calls;
                when = now;
            } else if (now - when > WatchdogLimit) {
                std::fprintf(stderr, "watchdog: the %s made no progress for %lld s\n%s", t->name,
                             static_cast<long long>(WatchdogLimit.count()), Report().c_str());
                std::fflush(stderr);
                // Leaves without joins or destructors, which could block for good on the stuck
                // thread.
                std::_Exit(1);
            }
        }
    }
    // The joins make the Reader's plain counters and the failure text readable here without a
    // lock.
    writer.join();
    reader.join();
    changer.join();

    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf(
        "stress: %.1f s, %.0f MB written (%.0f MB/s), %.0f MB checked in %llu reads, "
        "%llu overrun skips, %llu epoch changes, %llu silences, %llu empty reads, %llu "
        "Read2 waits, %zu role changes\n",
        elapsed, _writtenHigh / 1e6, _writtenHigh / 1e6 / elapsed, _checkedBytes / 1e6,
        static_cast<unsigned long long>(_dataReads), static_cast<unsigned long long>(_overrunSkips),
        static_cast<unsigned long long>(_epochChanges), static_cast<unsigned long long>(_silences),
        static_cast<unsigned long long>(_emptyReads),
        static_cast<unsigned long long>(_stored.waits.load()), _timeline.Count() - 1);
    // A run in which no byte was compared proves nothing, so it counts as a failure.
    if (_failure.empty() && _checkedBytes == 0) {
        return "the Reader checked no byte";
    }
    return _failure.empty() ? "" : _failure + "\n" + Report();
}

TEST(StressTest, ReadKeepsTheStreamUnderRoleChanges) {
    // The temporary is destroyed at the end of this statement; the text is a copy and outlives it.
    const std::string failure = Stress(Mode::Read).Run();
    EXPECT_TRUE(failure.empty()) << failure;
}

TEST(StressTest, Read2KeepsTheStreamUnderRoleChanges) {
    // The only mode in which silence is accepted, and the one that needs the final stop in Run to
    // end a wait.
    const std::string failure = Stress(Mode::Read2).Run();
    EXPECT_TRUE(failure.empty()) << failure;
}

TEST(StressTest, NotifiedReadKeepsTheStreamUnderRoleChanges) {
    // Also covers the loss of the event after a stop, when Read may deliver partial data again.
    const std::string failure = Stress(Mode::Notify).Run();
    EXPECT_TRUE(failure.empty()) << failure;
}

}  // namespace
}  // namespace BexoStress
