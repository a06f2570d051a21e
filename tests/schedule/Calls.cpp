/*
 * Makes the episode's library calls and checks what the reads delivered. A call fills in a Frame,
 * hands it to Hub::Begin, enters the library inside a try block and gives the outcome to Hub::End;
 * Read then compares its buffer with what the frame says to expect. The checks must come last,
 * because they use frame fields that are not set here. Loggers can write or change a role from
 * inside a message through Run, so calls nest on one thread, and PassOn carries an exception
 * outward one level at a time.
 */
#include "Calls.h"

#include <algorithm>
#include <string>

#include "../StreamPattern.h"

namespace BexoSchedule::Calls {

namespace {

// The cast makes it compare equal to a buffer byte where char is signed, since the value is then
// -91 and not 165.
constexpr char Untouched = static_cast<char>(0xA5);

// A nested call's exception passes on; the outermost call's ends here.
void PassOn(bool threw) {
    // Must run after Hub::End, so that frames holds just the calls around this one. With none left
    // the exception is dropped; otherwise it is thrown anew, into the message that led here.
    if (threw && !Hub::Current().frames.empty()) {
        throw FuzzThrow{};
    }
}

std::string CheckUntouched(const std::vector<char>& buffer, int from, int to, const char* what) {
    for (int i = from; i < to; ++i) {
        if (buffer[i] != Untouched) {
            return "byte " + std::to_string(i) + " of the read's buffer was written " + what;
        }
    }
    return {};
}

// What the delivered bytes must be, given what the call did.
std::string CheckBytes(const Frame& f, long long result, bool threw,
                       const std::vector<char>& buffer) {
    const int end = f.request + Guard;
    // Traced bytes are checked even when the call threw, since they may have been delivered before
    // the exception. With a request and a tracedCount of 1000, bytes 1000 to 1031 must still be
    // Untouched.
    if (f.traced) {
        for (const Piece& piece : f.expected) {
            const int wrong = BexoTests::FirstMismatch(buffer.data() + piece.offset,
                                                       piece.streamOffset, piece.length);
            if (wrong >= 0) {
                return "byte " + std::to_string(piece.offset + wrong) +
                       " of the read is not stream byte " +
                       std::to_string(piece.streamOffset + wrong);
            }
        }
        return CheckUntouched(buffer, f.tracedCount, end, "past the delivered bytes");
    }
    // Just Read2 may return the full count with nothing traced, and then the bytes must be zero.
    // Other untraced outcomes, such as a refusal or an exception, must leave the buffer as it was.
    if (!threw && f.call == Call::Read2 && result == f.request) {
        for (int i = 0; i < f.request; ++i) {
            if (buffer[i] != 0) {
                return "byte " + std::to_string(i) + " of a silence is not zero";
            }
        }
        return CheckUntouched(buffer, f.request, end, "past the silence");
    }
    return CheckUntouched(buffer, 0, end, "by a call that delivered nothing");
}

// What TavRead2Ex's report must say of a call that returned result.
std::string CheckReport(const Frame& f, int result, const TavReadInfo& info) {
    // With a request of 1000, a traced result of 1000 needs 1000 data and 0 silence bytes, and an
    // untraced 1000 needs the reverse. Other results, such as 0, need both counts at zero and a
    // refusal or a failed wait as the outcome.
    const bool data = f.traced && result == f.request;
    const bool silence = !f.traced && result == f.request;
    if (data ? info.outcome != TAV_READ_DATA || info.dataBytes != result || info.silenceBytes != 0
        : silence ? (info.outcome != TAV_READ_SILENCE_NO_WRITER &&
                     info.outcome != TAV_READ_SILENCE_STOPPED &&
                     info.outcome != TAV_READ_SILENCE_NOT_STARTED) ||
                        info.silenceBytes != result || info.dataBytes != 0
                  : (info.outcome != TAV_READ_REFUSED && info.outcome != TAV_READ_WAIT_FAILED) ||
                        info.dataBytes != 0 || info.silenceBytes != 0) {
        return "TavRead2Ex returned " + std::to_string(result) + " of " +
               std::to_string(f.request) + " but reported outcome " + std::to_string(info.outcome) +
               " with " + std::to_string(info.dataBytes) + " data and " +
               std::to_string(info.silenceBytes) + " silence bytes";
    }
    return {};
}

}  // namespace

void Start(Role role) {
    Hub& hub = Hub::Get();
    Frame f;
    f.call = Call::Start;
    f.role = role;
    FuzzLogger* logger = nullptr;
    if (role == Role::Reader) {
        logger = &hub.NewStoredLogger();
        f.loggerId = logger->id;
    }
    void* const notify = hub.NotifyEvent();
    hub.Begin(f);
    bool started = false;
    bool threw = false;
    try {
        if (role == Role::Writer) {
            started = Initialize(false, nullptr);
        } else if (notify != nullptr) {
            started = Initialize2(notify, true, logger);
        } else {
            started = Initialize(true, logger);
        }
    } catch (const FuzzThrow&) {
        threw = true;
    }
    hub.End(f, started, threw);
    PassOn(threw);
}

void Stop(Role role) {
    Hub& hub = Hub::Get();
    Frame f;
    f.call = Call::Stop;
    f.role = role;
    hub.Begin(f);
    bool threw = false;
    try {
        Uninitialize(role == Role::Reader);
    } catch (const FuzzThrow&) {
        threw = true;
    }
    hub.End(f, 0, threw);
    PassOn(threw);
}

int Write(int length) {
    Hub& hub = Hub::Get();
    ThreadState& thread = Hub::Current();
    const std::size_t depth = thread.frames.size();
    // Each nesting depth has its own block, because a Write from a logger runs while the outer
    // Write's block is still in use. The block reference is not used after the library call, since
    // a nested Write may grow blocks.
    if (thread.blocks.size() <= depth) {
        thread.blocks.resize(depth + 1);
    }
    std::vector<char>& block = thread.blocks[depth];
    if (block.size() < static_cast<std::size_t>(length)) {
        block.resize(length);
    }
    Frame f;
    f.call = Call::Write;
    f.request = length;
    f.stream = hub.NextStream(length);
    BexoTests::FillPattern(block.data(), f.stream, length);
    hub.Begin(f);
    int result = 0;
    bool threw = false;
    try {
        result = ::Write(block.data(), length);
    } catch (const FuzzThrow&) {
        threw = true;
    }
    hub.End(f, result, threw);
    PassOn(threw);
    return result;
}

int Read(bool read2, int count, std::vector<char>& buffer) {
    Hub& hub = Hub::Get();
    ThreadState& thread = Hub::Current();
    // Resets just the part that is checked below, so a small read need not refill a buffer as
    // large as the ring.
    std::fill(buffer.begin(), buffer.begin() + count + Guard, Untouched);
    Frame f;
    f.call = read2 ? Call::Read2 : Call::Read;
    f.request = count;
    hub.Begin(f);
    // Half of the Read2 calls are TavRead2Ex with no time-out, which must be
    // Read2 to the letter; its report must say what the call delivered.
    const bool ex = read2 && thread.Chance(0.5);
    TavReadInfo info{};
    info.structSize = sizeof info;
    info.outcome = -1;
    int result = 0;
    bool threw = false;
    try {
        result = ex      ? TavRead2Ex(buffer.data(), count, -1, &info, &thread.callLogger)
                 : read2 ? ::Read2(buffer.data(), count, &thread.callLogger)
                         : ::Read(buffer.data(), count, &thread.callLogger);
    } catch (const FuzzThrow&) {
        threw = true;
    }
    hub.End(f, result, threw);
    std::string wrong = CheckBytes(f, result, threw, buffer);
    if (wrong.empty() && ex && !threw) {
        wrong = CheckReport(f, result, info);
    }
    if (!wrong.empty()) {
        hub.Fail(wrong);
    }
    // No PassOn here: Run offers no read, so a Read does not start inside a message.
    return result;
}

void CheckStatus() {
    TavStatus s{};
    s.structSize = sizeof s;
    // Written 1000 balances with, say, read 600, skipped 100, discarded 0, pending 50 and buffered
    // 250. The control thread asks while the Writer and Reader run, so the counts must all belong
    // to one moment.
    if (TavGetStatus(&s) != 1) {
        Hub::Get().Fail("TavGetStatus refused a full-sized status");
    } else if (s.totalWritten !=
               s.totalRead + s.totalSkipped + s.totalDiscarded + s.pendingSkip + s.buffered) {
        Hub::Get().Fail("a status whose counts do not add up: written " +
                        std::to_string(s.totalWritten) + ", read " + std::to_string(s.totalRead) +
                        ", skipped " + std::to_string(s.totalSkipped) + ", discarded " +
                        std::to_string(s.totalDiscarded) + ", pending " +
                        std::to_string(s.pendingSkip) + ", buffered " + std::to_string(s.buffered));
    }
}

void Run(Action action) {
    switch (action) {
        case Action::StartReader:
            Start(Role::Reader);
            break;
        case Action::StopReader:
            Stop(Role::Reader);
            break;
        case Action::StartWriter:
            Start(Role::Writer);
            break;
        case Action::StopWriter:
            Stop(Role::Writer);
            break;
        case Action::Write:
            Write(Hub::Current().Between(1, 65536));
            break;
    }
}

}  // namespace BexoSchedule::Calls
