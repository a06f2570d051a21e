#include "Calls.h"

#include <algorithm>
#include <string>

#include "../StreamPattern.h"

namespace BexoSchedule::Calls {

namespace {

constexpr char Untouched = static_cast<char>(0xA5);

// A nested call's exception passes on; the outermost call's ends here.
void PassOn(bool threw) {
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
    std::fill(buffer.begin(), buffer.begin() + count + Guard, Untouched);
    Frame f;
    f.call = read2 ? Call::Read2 : Call::Read;
    f.request = count;
    hub.Begin(f);
    int result = 0;
    bool threw = false;
    try {
        result = read2 ? ::Read2(buffer.data(), count, &thread.callLogger)
                       : ::Read(buffer.data(), count, &thread.callLogger);
    } catch (const FuzzThrow&) {
        threw = true;
    }
    hub.End(f, result, threw);
    const std::string wrong = CheckBytes(f, result, threw, buffer);
    if (!wrong.empty()) {
        hub.Fail(wrong);
    }
    return result;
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
