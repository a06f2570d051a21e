/*
 * Judges each call into the library by what it returned and by what its loggers heard while it
 * ran. Begin pushes the call's frame on its thread's stack with a snapshot of roles, stops and
 * ledger; messages reach the innermost frame through Log and OnMessage; End pops it and compares
 * the outcome with the snapshot. Many rules hold off when a start or stop overlapped the call,
 * since more than one outcome is then right. OnMessage may choose a throw or further calls, so
 * frames nest. A thread must Enroll before its first call and Withdraw after its last. The first
 * failure is kept for Report.
 */
#include "Hub.h"

#include <algorithm>
#include <cinttypes>
#include <cwchar>

#include "Calls.h"

namespace BexoSchedule {

namespace {

// Set between Enroll and Withdraw. It is null on a thread that is not enrolled, which the trail
// then names 'M'.
thread_local ThreadState* current = nullptr;

// Both texts are compared whole with the message, so they must match the library's wording
// exactly. They select the chance of an action in OnMessage, and Waiting also counts the waits.
const std::wstring Waiting = L"Not enough data. Waiting for new data...";
const std::wstring Full = L"TavRingBuffer is full. Data will be overwritten.";

// Anything outside printable ASCII becomes '?', so a line break or control character in a message
// cannot break up the report.
std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (wchar_t c : text) {
        narrow += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    return narrow;
}

// A text shorter than the prefix compares unequal; position 0 is valid even for an empty text, so
// compare does not throw.
bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The last message of each start and stop: one that throws leaves the call
// done, one before it leaves the call undone.
bool IsLastMessage(const std::wstring& message) {
    return message == L"TavRingBuffer initialized by Reader." ||
           message == L"TavRingBuffer initialized by Writer." ||
           message == L"TavRingBuffer uninitialized by Reader." ||
           message == L"TavRingBuffer uninitialized by Writer.";
}

// A call's messages, for a report.
std::string Messages(const Frame& f) {
    std::string text;
    for (const std::wstring& message : f.messages) {
        text += " \"" + Narrow(message) + "\"";
    }
    return text.empty() ? " none" : text;
}

const char* RoleName(Role role) { return role == Role::Reader ? "Reader" : "Writer"; }

const char* ActionName(Action action) {
    switch (action) {
        case Action::StartReader:
            return "Reader start";
        case Action::StopReader:
            return "Reader stop";
        case Action::StartWriter:
            return "Writer start";
        case Action::StopWriter:
            return "Writer stop";
        case Action::Write:
            return "Write";
    }
    return "?";
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Clock::time_point Later(Clock::time_point a, Clock::time_point b) { return a > b ? a : b; }

}  // namespace

// The choice is made under the hub's mutex, but the throw and the calls happen after OnMessage has
// released it. Each action comes back through Begin, Log and End on this same thread, and the
// mutex is not recursive, so running one with it held would deadlock.
int FuzzLogger::Log(LogLevel level, const wchar_t*, const wchar_t* message, const wchar_t*,
                    const wchar_t*, int) {
    Hub& hub = Hub::Get();
    std::vector<Action> actions;
    if (hub.OnMessage(*this, level, message, actions)) {
        throw FuzzThrow{};
    }
    for (Action action : actions) {
        try {
            Calls::Run(action);
        } catch (...) {
            // The nested call must have popped its own frame by now, because ThrewThrough marks
            // the innermost frame left, which should be the call whose message this is.
            hub.ThrewThrough();
            throw;
        }
    }
    return 0;
}

// Never destroyed: after a failure the episode's threads may still run
// while the report is printed and the process ends.
Hub& Hub::Get() {
    static Hub* const hub = new Hub;
    return *hub;
}

// Index 0 is the Reader's track and index 1 the Writer's; the rest of the code relies on that
// order.
Hub::Hub() : _roles{RoleTrack(Clock::now()), RoleTrack(Clock::now())} {}

// Only the configuration, the switches and the trail start afresh. The ledger, role tracks, live
// loggers, counters and any failure carry over from the episode before. Actions and throws begin
// switched off, and SetThrows reads the throw rate from _config, so it has to be called after
// this.
void Hub::BeginEpisode(const EpisodeConfig& config, std::uint64_t index,
                       std::chrono::milliseconds deadline) {
    std::lock_guard<std::mutex> guard(_mutex);
    _config = config;
    _episode = index;
    _deadline = deadline;
    _actionsOn = false;
    _throwsOn = false;
    _trail.Restart(Clock::now());
}

// Keeps a pointer, not a copy: the state must stay where it is until Withdraw, because
// CheckLiveness walks its frames from another thread.
void Hub::Enroll(ThreadState& state) {
    current = &state;
    std::lock_guard<std::mutex> guard(_mutex);
    _threads.push_back(&state);
}

void Hub::Withdraw(ThreadState& state) {
    std::lock_guard<std::mutex> guard(_mutex);
    _threads.erase(std::remove(_threads.begin(), _threads.end(), &state), _threads.end());
    current = nullptr;
}

// Dereferences without a check, so it may be called only on an enrolled thread.
ThreadState& Hub::Current() { return *current; }

// The id is the logger's index in the deque. A deque's emplace_back leaves references to its
// elements valid, so the returned logger can be used without the mutex while others are added.
FuzzLogger& Hub::NewStoredLogger() {
    std::lock_guard<std::mutex> guard(_mutex);
    _loggers.emplace_back(static_cast<int>(_loggers.size()), true);
    return _loggers.back();
}

std::string Hub::Describe(const Frame& f) const {
    switch (f.call) {
        case Call::Start:
            return std::string(RoleName(f.role)) + " start" +
                   (f.role == Role::Reader ? " with logger #" + std::to_string(f.loggerId) +
                                                 (_notifyEvent != nullptr ? " and the event" : "")
                                           : "");
        case Call::Stop:
            return std::string(RoleName(f.role)) + " stop";
        case Call::Write:
            return "Write(" + std::to_string(f.request) + "), stream " + std::to_string(f.stream);
        case Call::Read:
            return "Read(" + std::to_string(f.request) + ")";
        case Call::Read2:
            return "Read2(" + std::to_string(f.request) + ")";
    }
    return "?";
}

void Hub::Note(const std::string& what) {
    std::lock_guard<std::mutex> guard(_mutex);
    _trail.Add(current != nullptr ? current->name : 'M', what);
}

// Must run before the call enters the library, so that the snapshot shows the state before any
// effect of the call. The frame is kept by address and must not move until End.
void Hub::Begin(Frame& f) {
    std::lock_guard<std::mutex> guard(_mutex);
    ThreadState& thread = Current();
    f.begin = Clock::now();
    f.reader0 = _roles[0].View();
    f.writer0 = _roles[1].View();
    f.stopsBegun0 = _stopsBegun;
    f.stopsRunning0 = _stopsRunning;
    f.available0 = _ledger.Available();
    f.epoch0 = _ledger.Epoch();
    if (f.call == Call::Start || f.call == Call::Stop) {
        RoleTrack& track = _roles[f.role == Role::Reader ? 0 : 1];
        // The first Reader start or stop with no other in progress opens a new window and clears
        // the lists of the last one. The test comes before track.Begin and before this call's own
        // offer, or the call would find its own window open or wipe its own logger.
        if (f.role == Role::Reader && !track.View().open) {
            _offered.clear();
            _startedInWindow.clear();
            _readerWindowHappened = false;
        }
        track.Begin();
        // _stopsBegun only rises, while End lowers _stopsRunning again. Together they show whether
        // any stop, of either role, overlapped a read: none running at its start and the same
        // number begun at its end, say 5 and 5, means none did.
        if (f.call == Call::Stop) {
            ++_stopsBegun;
            ++_stopsRunning;
        } else if (f.role == Role::Reader) {
            // Offered before the start runs, so that messages the new logger hears during the
            // start itself are accepted.
            _offered.push_back(f.loggerId);
        }
        ++_stats.roleChanges;
    }
    // Tested before the push, so that only outermost calls count and not those made from inside a
    // message.
    if (thread.name == 'R' && thread.frames.empty()) {
        ++_readerCalls;
    }
    thread.frames.push_back(&f);
    ++_stats.calls;
    _trail.Add(thread.name, "call " + Describe(f));
}

// Calls on a thread must end in the reverse order of their beginning, since the frame popped is
// simply the last one.
void Hub::End(Frame& f, long long result, bool threw) {
    std::lock_guard<std::mutex> guard(_mutex);
    ThreadState& thread = Current();
    thread.frames.pop_back();
    _trail.Add(thread.name,
               Describe(f) + (threw ? " threw" : " returned " + std::to_string(result)));
    const auto now = Clock::now();
    switch (f.call) {
        case Call::Start:
        case Call::Stop: {
            const bool start = f.call == Call::Start;
            // With messages 0 to 2 heard and the last of them the final one, a throw at 2 counts
            // as happened and a throw at 1 does not. An exception that left through no message
            // keeps threwAt at -1 and counts as not happened.
            const bool happened =
                !threw || (f.threwAt >= 0 && IsLastMessage(f.messages[f.threwAt]));
            if (start && !threw && result == 0) {
                FailLocked("Initialize returned false");
            }
            if (!start) {
                --_stopsRunning;
            }
            RoleTrack& track = _roles[f.role == Role::Reader ? 0 : 1];
            // The track ends first, because ReaderLoggers asks it whether this call was the last
            // one in the window.
            track.End(start, happened, now);
            if (f.role == Role::Reader) {
                ReaderLoggers(f, happened);
            }
            break;
        }
        case Call::Write: {
            if (threw) {
                break;  // stored and counted exactly when its trace line was heard
            }
            // A Write is all or nothing up to the capacity: one longer than the ring must report
            // exactly the capacity, and a refused one 0. Any other count fails.
            const int stored = std::min(f.request, RingBufferCapacity);
            if (result != 0 && result != stored) {
                FailLocked("Write(" + std::to_string(f.request) + ") returned " +
                           std::to_string(result));
            } else if (f.traced && result != f.tracedCount) {
                FailLocked("Write returned " + std::to_string(result) +
                           " but its trace line says " + std::to_string(f.tracedCount));
            } else if (result == 0 && _roles[1].StayedSince(f.writer0, true)) {
                // StayedSince compares the snapshot from Begin with the state now. If the Writer
                // was started or stopped meanwhile, either result may be right and nothing is
                // claimed.
                FailLocked("a Write was refused while the Writer was started throughout");
            } else if (result > 0 && _roles[1].StayedSince(f.writer0, false)) {
                FailLocked("a Write stored bytes while the Writer was stopped throughout");
            } else if (result > 0 && !f.traced && _roles[0].StayedSince(f.reader0, true)) {
                // The write line is heard by a stored logger, which comes from a Reader start, so
                // its absence proves something only if the Reader stayed started.
                FailLocked("a Write stored bytes without its trace line, the Reader started");
            }
            break;
        }
        case Call::Read:
        case Call::Read2:
            CheckRead(f, result, threw);
            break;
    }
}

// Which stored loggers the library may still hold, once the Reader's window
// of starts and stops has closed: a start that happened replaces the stored
// logger, a stop that happened drops it, a start that did not happen leaves
// it as it was.
void Hub::ReaderLoggers(const Frame& f, bool happened) {
    // With logger 3 live, a start offering 7 that happens leaves {7}, a stop alone leaves the set
    // empty, and a start of 7 that fails leaves {3}. If starts of 7 and 8 overlap and both happen,
    // {7, 8} stays allowed, because their order is not known here.
    if (happened) {
        _readerWindowHappened = true;
        if (f.call == Call::Start) {
            _startedInWindow.push_back(f.loggerId);
        }
    }
    // While other Reader starts or stops still run, the old live set and all offers stay valid.
    if (_roles[0].View().open) {
        return;
    }
    if (_readerWindowHappened) {
        _live = std::set<int>(_startedInWindow.begin(), _startedInWindow.end());
    }
    // From here on an offered logger whose start did not happen may not hear anything.
    _offered.clear();
}

void Hub::CheckRead(Frame& f, long long result, bool threw) {
    const bool read2 = f.call == Call::Read2;
    // The ledger checked the position and the expected pieces when the trace line was heard, so
    // only the return value and the short-read message are left. For example, a Read(960) that
    // traced 400 bytes must also have logged "Not enough data.".
    if (f.traced) {
        ++_stats.dataReads;
        _stats.checkedBytes += f.tracedCount;
        if (!threw && result != f.tracedCount) {
            FailLocked("the read returned " + std::to_string(result) + " but its trace line says " +
                       std::to_string(f.tracedCount));
        } else if (!read2 && f.tracedCount < f.request &&
                   std::find(f.messages.begin(), f.messages.end(), L"Not enough data.") ==
                       f.messages.end()) {
            FailLocked("a short Read without \"Not enough data.\"");
        }
        return;
    }
    if (threw) {
        return;  // nothing delivered, nothing consumed
    }
    // Without a trace line, the last message is taken as the library's reason for returning.
    const std::wstring last = f.messages.empty() ? std::wstring() : f.messages.back();
    const bool readerThroughout = _roles[0].StayedSince(f.reader0, true);
    const bool writerThroughout = _roles[1].StayedSince(f.writer0, true);
    if (read2 && result == f.request) {
        ++_stats.silences;
        // This comes before the reasons, since no reason excuses silence when the data was there.
        // The epoch must be unchanged too: a Reader start during the call resets the ring and
        // takes away the bytes counted in available0.
        if (readerThroughout && f.available0 >= f.request && f.epoch0 == _ledger.Epoch()) {
            FailLocked("Read2 returned silence with its count buffered and the Reader started");
        } else if (last == L"Terminate event received.") {
            if (f.stopsRunning0 == 0 && f.stopsBegun0 == _stopsBegun) {
                FailLocked("Read2 returned silence for a stop, with no stop during the call");
            }
        } else if (last == L"TavRingBuffer not initialized by Writer.") {
            if (writerThroughout) {
                FailLocked("Read2 returned silence for no Writer, the Writer started throughout");
            }
        } else if (last == L"TavRingBuffer not initialized by Reader.") {
            if (readerThroughout) {
                FailLocked("Read2 returned silence for no Reader, the Reader started throughout");
            }
        } else {
            FailLocked("Read2 returned its count without a trace line or a reason for silence");
        }
        return;
    }
    if (!read2 && result == 0 && last == L"Not enough data. Returning.") {
        if (_config.reading != Reading::NotifiedRead) {
            FailLocked("an all-or-nothing Read without a notify event");
        }
        return;
    }
    if (result == 0 && last == L"TavRingBuffer not initialized by Reader.") {
        if (readerThroughout) {
            FailLocked("a read was refused while the Reader was started throughout");
        }
        return;
    }
    // Whatever no rule above accepted is a failure, so a new outcome or a reworded message in the
    // library needs its own branch here.
    FailLocked("unexpected outcome: returned " + std::to_string(result) + ", last message \"" +
               Narrow(last) + "\"");
}

// Records the message and judges it first, and only then chooses a throw or actions. A trace line
// whose logger throws has thus already updated the ledger and the frame, which End relies on.
bool Hub::OnMessage(const FuzzLogger& logger, LogLevel level, const wchar_t* message,
                    std::vector<Action>& actions) {
    std::lock_guard<std::mutex> guard(_mutex);
    ++_stats.messages;
    const std::wstring text(message);
    if (current == nullptr) {
        FailLocked("a message on a thread outside the episode: \"" + Narrow(text) + "\"");
        return false;
    }
    ThreadState& thread = *current;
    Frame* frame = thread.frames.empty() ? nullptr : thread.frames.back();
    _trail.Add(
        thread.name,
        std::string(logger.stored ? "#" + std::to_string(logger.id) : std::string("call logger")) +
            (level == LogLevel::Error ? " Error " : " Info ") + "\"" + Narrow(text) + "\"");
    if (frame == nullptr) {
        FailLocked("a message outside any call");
        return false;
    }
    // The stored logger may be live or offered in the open window. A call logger must be this
    // thread's own, compared by address, and the innermost call must be a read.
    if (logger.stored) {
        if (_live.count(logger.id) == 0 &&
            std::find(_offered.begin(), _offered.end(), logger.id) == _offered.end()) {
            FailLocked("a message to stored logger #" + std::to_string(logger.id) +
                       ", which the library had to drop");
        }
    } else if (&logger != &thread.callLogger ||
               (frame->call != Call::Read && frame->call != Call::Read2)) {
        FailLocked("a call's logger heard a message outside its call");
    }
    frame->messages.push_back(text);
    const int index = static_cast<int>(frame->messages.size()) - 1;
    // Taken under the mutex, so the times the ledger stores follow the order of the messages.
    const auto now = Clock::now();

    if (StartsWith(text, L"Bytes written: ")) {
        BexoTests::WriteTrace t{};
        if (!BexoTests::ParseWriteLine(text, t) || frame->call != Call::Write) {
            FailLocked("a write trace line that is malformed or outside a Write");
        } else {
            const std::string wrong = _ledger.OnWrite(t, frame->request, frame->stream, now);
            if (!wrong.empty()) {
                FailLocked(wrong);
            }
            frame->traced = true;
            frame->tracedCount = t.bytesToWrite;
        }
    } else if (StartsWith(text, L"Bytes read: ")) {
        BexoTests::ReadTrace t{};
        if (!BexoTests::ParseReadLine(text, t) ||
            (frame->call != Call::Read && frame->call != Call::Read2)) {
            FailLocked("a read trace line that is malformed or outside a read");
        } else {
            const std::string wrong =
                _ledger.OnRead(t, frame->request, frame->call == Call::Read2, frame->expected, now);
            if (!wrong.empty()) {
                FailLocked(wrong);
            }
            frame->traced = true;
            frame->tracedCount = t.bytesToRead;
        }
    } else if (text == L"TavRingBuffer initialized by Reader.") {
        // The Reader start reset the counters just before this message.
        _ledger.NewEpoch(now);
        ++_stats.epochs;
    } else if (text == Waiting) {
        ++_stats.waits;
    }

    // A throwing message returns before any action is drawn, so actions is left empty.
    if (_throwsOn && thread.Chance(_config.throwRate)) {
        frame->threwAt = index;
        ++_stats.throws;
        _trail.Add(thread.name, "  the logger throws");
        return true;
    }
    // Bounds the nesting at three calls: a message of the outermost call (1 frame) may start a
    // second, a message of that one (2 frames) a third, and messages of the third (3 frames) start
    // nothing.
    if (_actionsOn && thread.frames.size() <= 2) {
        const bool gap = text == Waiting;
        const double chance = gap            ? _config.gapAction
                              : text == Full ? _config.fullAction
                                             : _config.messageAction;
        if (thread.Chance(chance)) {
            const int count = gap ? 1 + thread.Below(2) : 1;
            for (int i = 0; i < count; ++i) {
                // Below(4) gives 0 to 3, the four starts and stops, so Write must stay last in
                // Action. Outside a wait, the W thread writes half the time and takes each start
                // or stop one time in eight; all other draws choose among the four equally.
                const Action action = thread.name == 'W' && !gap && thread.Below(2) == 0
                                          ? Action::Write
                                          : static_cast<Action>(thread.Below(4));
                actions.push_back(action);
                ++_stats.actions;
                _trail.Add(thread.name, std::string("  from inside it: ") + ActionName(action));
            }
        }
    }
    return false;
}

void Hub::ThrewThrough() {
    std::lock_guard<std::mutex> guard(_mutex);
    if (current != nullptr && !current->frames.empty()) {
        Frame* frame = current->frames.back();
        // Marks the latest message of the call, or gives -1 if it has heard none.
        frame->threwAt = static_cast<int>(frame->messages.size()) - 1;
    }
}

// When a Read2 in progress must have returned, if any rule says it must:
// - the Writer stopped, and no start followed: it may sleep bytes/32 ms,
//   then it returns (silence, or the count if buffered);
// - the Reader stopped, and no start followed: it returns at once;
// - both roles started and the count buffered: it returns the data.
bool Hub::Deadline(const Frame& f, Clock::time_point& due) const {
    const RoleView reader = _roles[0].View();
    const RoleView writer = _roles[1].View();
    bool any = false;
    // Keeps the earliest of the times that apply; due is meaningful only when the function returns
    // true.
    const auto consider = [&](Clock::time_point when) {
        if (!any || when < due) {
            due = when;
        }
        any = true;
    };
    // A role whose state is not known sets no time. For a request of 3200 with a 3000 ms deadline,
    // the return is due 3100 ms after the later of the call's begin and the Writer's stop.
    if (writer.known && !writer.started) {
        consider(Later(f.begin, writer.since) + std::chrono::milliseconds(f.request / 32) +
                 _deadline);
    }
    if (reader.known && !reader.started) {
        consider(Later(f.begin, reader.since) + _deadline);
    }
    Clock::time_point buffered;
    if (reader.known && reader.started && writer.known && writer.started &&
        _ledger.BufferedSince(f.request, buffered)) {
        // Time runs from the last condition to be met: if the call began at 10 ms, the count was
        // buffered at 40 and the roles started at 0 and 25, it runs from 40.
        consider(Later(Later(f.begin, buffered), Later(reader.since, writer.since)) + _deadline);
    }
    return any;
}

// Safe to walk other threads' frames because Begin, End and OnMessage change them under this same
// mutex.
void Hub::CheckLiveness() {
    std::lock_guard<std::mutex> guard(_mutex);
    if (_failed) {
        return;
    }
    const auto now = Clock::now();
    for (const ThreadState* thread : _threads) {
        for (const Frame* f : thread->frames) {
            Clock::time_point due;
            // Nested frames are checked as well, and an outer call's time includes the calls made
            // from inside its messages.
            if (f->call != Call::Read2) {
                if (now - f->begin > _deadline) {
                    FailLocked(Describe(*f) + " on the " + thread->name +
                               " thread did not return within the deadline");
                    return;
                }
            } else if (Deadline(*f, due) && now > due) {
                const RoleView reader = _roles[0].View();
                const RoleView writer = _roles[1].View();
                FailLocked(Describe(*f) + " did not return within the deadline, with the Reader " +
                           (reader.known ? (reader.started ? "started" : "stopped") : "unknown") +
                           ", the Writer " +
                           (writer.known ? (writer.started ? "started" : "stopped") : "unknown") +
                           " and " + std::to_string(_ledger.Available()) +
                           " bytes buffered; its messages:" + Messages(*f));
                return;
            }
        }
    }
}

// Looks at the outermost call alone and ignores the time itself: it is true as soon as a rule
// applies, even before the return is due.
bool Hub::ReaderMustReturn() {
    std::lock_guard<std::mutex> guard(_mutex);
    for (const ThreadState* thread : _threads) {
        if (thread->name == 'R' && !thread->frames.empty() &&
            thread->frames.front()->call == Call::Read2) {
            Clock::time_point due;
            return Deadline(*thread->frames.front(), due);
        }
    }
    return false;
}

std::uint64_t Hub::ReaderCalls() {
    std::lock_guard<std::mutex> guard(_mutex);
    return _readerCalls;
}

// For callers that do not hold the mutex; code that holds it must use FailLocked, or it would
// deadlock.
void Hub::Fail(const std::string& what) {
    std::lock_guard<std::mutex> guard(_mutex);
    FailLocked(what);
}

// The trail stops at the first failure, so that the report shows what led
// to it.
void Hub::FailLocked(const std::string& what) {
    if (_failed) {
        return;
    }
    // Added before the freeze, so that the failure is the trail's last event.
    _trail.Add(current != nullptr ? current->name : 'M', "FAILED: " + what);
    _trail.Freeze();
    _failure = what;
    // Set after the text is stored, because Failed reads this flag without the mutex.
    _failed = true;
}

void Hub::Report(std::FILE* out) {
    std::lock_guard<std::mutex> guard(_mutex);
    std::fprintf(out,
                 "schedule fuzzer: FAILED in episode %" PRIu64 " (seed 0x%016" PRIx64
                 ", %.1f s into the run): %s\n",
                 _episode, _config.seed, SecondsSince(_runStart), _failure.c_str());
    std::fprintf(out, "episode: %s\n", _config.Describe().c_str());
    _trail.Print(out);
    std::fprintf(out, "replay: %s --seed 0x%016" PRIx64 "\n", _program.c_str(), _config.seed);
    std::fflush(out);
}

// The crashed thread may itself hold the mutex, and waiting for it here would hang the process
// instead of printing.
void Hub::ReportCrash(std::FILE* out) {
    std::fprintf(out,
                 "schedule fuzzer: CRASHED in episode %" PRIu64 " (seed 0x%016" PRIx64
                 ", %.1f s into the run)\n",
                 _episode, _config.seed, SecondsSince(_runStart));
    std::fprintf(out, "episode: %s\n", _config.Describe().c_str());
    _trail.Print(out);
    std::fprintf(out, "replay: %s --seed 0x%016" PRIx64 "\n", _program.c_str(), _config.seed);
    std::fflush(out);
}

// Returns a copy and resets nothing, so the counts run on over the episodes.
Stats Hub::TakeStats() {
    std::lock_guard<std::mutex> guard(_mutex);
    return _stats;
}

}  // namespace BexoSchedule
