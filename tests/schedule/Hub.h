// The schedule fuzzer's shared state: every call the episode's threads make
// and every message any of its loggers hears passes through here, under one
// mutex. It keeps the ledger of the stream (Ledger.h) and the roles' states
// (Roles.h), decides what a logger does from inside a message, and judges
// each call when it returns and every waiting Read2 while it waits.
//
// The mutex is taken inside Log, often with the library's lock held, and
// never held across a call into the library: so it never inverts the
// library's lock order.
#ifndef BEXO_TAV_SCHEDULE_HUB_H
#define BEXO_TAV_SCHEDULE_HUB_H

#include <TavRingBuffer.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Config.h"
#include "Ledger.h"
#include "Roles.h"
#include "Trail.h"

namespace BexoSchedule {

using Velmor::Capture::Internal::ILogger;
using Velmor::Capture::Internal::LogLevel;

// What a throwing logger throws; the calls of the episode catch it.
struct FuzzThrow {};

enum class Call { Start, Stop, Write, Read, Read2 };
enum class Action { StartReader, StopReader, StartWriter, StopWriter, Write };

// One call in progress on one thread.
struct Frame {
    Call call = Call::Write;
    Role role = Role::Writer;  // of a start or stop
    int request = 0;           // a Write's length, a read's count
    std::int64_t stream = 0;   // a Write's first stream position
    int loggerId = -1;         // the stored logger a Reader start offers
    Clock::time_point begin;
    std::vector<std::wstring> messages;  // its own, in order
    int threwAt = -1;                    // the message the exception left through
    bool traced = false;                 // its trace line was heard
    int tracedCount = 0;                 // bytesToWrite or bytesToRead of that line
    std::vector<Piece> expected;         // what the delivered bytes must be
    // When it began.
    RoleView reader0{}, writer0{};
    std::uint64_t stopsBegun0 = 0;
    int stopsRunning0 = 0;
    std::int64_t available0 = 0;
    std::uint64_t epoch0 = 0;
};

// Every logger of the fuzzer. Stored loggers are the ones Reader starts
// pass; each start offers a new one, so that a message to one the library
// has dropped is seen. Call loggers go with the Reader's reads.
class FuzzLogger : public ILogger {
public:
    FuzzLogger(int id, bool stored) : id(id), stored(stored) {}
    int Log(LogLevel level, const wchar_t* moduleName, const wchar_t* message,
            const wchar_t* className, const wchar_t* functionName, int line) override;
    const int id;
    const bool stored;
};

// One of the episode's threads: its name in the report, its own random
// stream (so a seed replays each thread's choices) and its calls in progress.
struct ThreadState {
    ThreadState(char name, std::uint64_t seed) : name(name), random(SplitMix(seed ^ name)) {}
    bool Chance(double p) { return p > 0 && (random() % 1000000) < p * 1000000; }
    int Below(int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); }
    int Between(int low, int high) { return low + Below(high - low + 1); }

    const char name;
    std::mt19937_64 random;
    std::vector<Frame*> frames;             // outermost first
    std::vector<std::vector<char>> blocks;  // a Write's bytes, by nesting depth
    FuzzLogger callLogger{-1, false};       // passed with its reads
};

struct Stats {
    std::uint64_t calls = 0, messages = 0, checkedBytes = 0, dataReads = 0, silences = 0, waits = 0,
                  actions = 0, throws = 0, roleChanges = 0, epochs = 0;
};

class Hub {
public:
    static Hub& Get();

    // The monitor, between episodes: no thread of the episode runs.
    void BeginEpisode(const EpisodeConfig& config, std::uint64_t index,
                      std::chrono::milliseconds deadline);
    void SetActions(bool on) { _actionsOn = on; }
    void SetThrows(bool on) { _throwsOn = on && _config.throwRate > 0; }
    const EpisodeConfig& Config() const { return _config; }

    // Each thread of an episode, at its start and end.
    void Enroll(ThreadState& state);
    void Withdraw(ThreadState& state);
    static ThreadState& Current();

    // The calls (Calls.cpp), around each call into the library.
    void Begin(Frame& frame);
    void End(Frame& frame, long long result, bool threw);
    void Note(const std::string& what);  // to the trail, from the current thread
    FuzzLogger& NewStoredLogger();
    // The Reader starts' notify event, in the episodes that read with one.
    void SetNotifyEvent(void* event) { _notifyEvent = event; }
    void* NotifyEvent() const { return _notifyEvent; }
    // An exception from an action left the current call's latest message.
    void ThrewThrough();
    void SetProgram(const std::string& program) { _program = program; }
    void SetRunStart(Clock::time_point start) { _runStart = start; }
    std::int64_t NextStream(int length) { return _stream.fetch_add(length); }

    // From FuzzLogger::Log. Returns whether the logger throws now; the
    // actions to take from inside the message are appended to actions.
    bool OnMessage(const FuzzLogger& logger, LogLevel level, const wchar_t* message,
                   std::vector<Action>& actions);

    // The monitor, every millisecond or so.
    void CheckLiveness();
    // True while the Reader's call is a Read2 that an oracle says must return.
    bool ReaderMustReturn();
    // Outermost calls the Reader's thread has begun.
    std::uint64_t ReaderCalls();

    void Fail(const std::string& what);
    bool Failed() const { return _failed; }
    // The failure, with the seed, the episode and the last events.
    void Report(std::FILE* out);
    // For the crash handlers: the same without the mutex.
    void ReportCrash(std::FILE* out);

    Stats TakeStats();

private:
    Hub();
    void FailLocked(const std::string& what);
    void CheckRead(Frame& frame, long long result, bool threw);
    void ReaderLoggers(const Frame& frame, bool happened);
    bool Deadline(const Frame& frame, Clock::time_point& due) const;
    std::string Describe(const Frame& frame) const;

    std::mutex _mutex;
    std::string _program;
    Clock::time_point _runStart = Clock::now();
    void* _notifyEvent = nullptr;
    EpisodeConfig _config;
    std::uint64_t _episode = 0;
    std::chrono::milliseconds _deadline{3000};
    std::atomic<bool> _actionsOn{false};
    std::atomic<bool> _throwsOn{false};
    std::atomic<bool> _failed{false};
    std::string _failure;

    Ledger _ledger;
    RoleTrack _roles[2];
    std::uint64_t _stopsBegun = 0;
    int _stopsRunning = 0;
    std::vector<ThreadState*> _threads;
    Trail _trail;
    Stats _stats;
    std::uint64_t _readerCalls = 0;
    std::atomic<std::int64_t> _stream{0};

    // Loggers are never freed: one the library wrongly kept stays safe to
    // call, so that the fault is reported rather than crashing.
    std::deque<FuzzLogger> _loggers;
    std::set<int> _live;        // stored loggers the library may hold
    std::vector<int> _offered;  // offered by the Reader starts of the open window
    std::vector<int> _startedInWindow;
    bool _readerWindowHappened = false;
};

}  // namespace BexoSchedule

#endif  // BEXO_TAV_SCHEDULE_HUB_H
