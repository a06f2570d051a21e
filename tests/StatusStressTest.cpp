// The counts under load, through the exports: a Writer that stops and starts
// itself, a Reader that calls TavRead2Ex with random counts and time-outs and
// is sometimes late enough to be lapped, and a third thread that takes
// snapshots all the while. Every snapshot must add up, no total may go back,
// and every report must continue the stream exactly where the previous one
// left it (plus what it says it skipped), with the stream's own bytes. At the
// end the reports' sums are the totals' growth.
//
// BEXO_STRESS_SECONDS (default 2) bounds the run; a stuck thread fails it
// after a deadline instead of hanging.
#include <TavRingBuffer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "StreamPattern.h"

namespace BexoTests {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int MaxRequest = 8192;  // paced silence of at most 256 ms
constexpr auto StuckLimit = std::chrono::seconds(30);

TavStatus Snapshot() {
    TavStatus status{};
    status.structSize = sizeof status;
    TavGetStatus(&status);
    return status;
}

class StatusStress {
public:
    std::string Run();

private:
    void Fail(const std::string& what) {
        std::lock_guard<std::mutex> guard(_failMutex);
        if (_failure.empty()) {
            _failure = what;
        }
        _stop = true;
    }
    void Writer();
    void Reader();
    void Observer();
    std::string CheckRead(int bytes, int result, const TavReadInfo& info, const char* data);

    std::atomic<bool> _stop{false};
    std::atomic<bool> _writerDone{false};
    std::mutex _failMutex;
    std::string _failure;

    // Each thread's own tallies, read once it has been joined.
    std::int64_t _stored = 0;
    std::int64_t _dataSum = 0, _silenceSum = 0, _skippedSum = 0;
    std::int64_t _next = 0;  // the stream offset the Reader expects next
    std::uint64_t _calls = 0, _timeOuts = 0, _skips = 0, _snapshots = 0;
};

void StatusStress::Writer() {
    std::mt19937 random(std::random_device{}());
    std::vector<char> block(262144);
    while (!_stop) {
        const unsigned roll = random() % 1000;
        if (roll < 3) {
            // Away for a moment: the Reader gets silence or times out.
            ::Uninitialize(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
            ::Initialize(false, nullptr);
            continue;
        }
        const int length = 1 + static_cast<int>(random() % (roll < 990 ? 8192 : block.size()));
        FillPattern(block.data(), _stored, length);
        const int stored = ::Write(block.data(), length);
        if (stored != length) {
            Fail("Write stored " + std::to_string(stored) + " of " + std::to_string(length));
            break;
        }
        _stored += stored;
        if (random() % 50 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        }
    }
    // A Reader still waiting returns: with no Writer it gets paced silence.
    ::Uninitialize(false);
    _writerDone = true;
}

std::string StatusStress::CheckRead(int bytes, int result, const TavReadInfo& info,
                                    const char* data) {
    if (info.structSize != sizeof info) {
        return "info not filled";
    }
    if (info.skipped < 0 || info.streamOffset != _next + info.skipped) {
        return "offset " + std::to_string(info.streamOffset) + " does not continue " +
               std::to_string(_next) + " with " + std::to_string(info.skipped) + " skipped";
    }
    switch (info.outcome) {
        case TAV_READ_DATA:
            if (result != bytes || info.dataBytes != bytes || info.silenceBytes != 0) {
                return "data of the wrong count";
            }
            if (FirstMismatch(data, info.streamOffset, bytes) >= 0) {
                return "data that is not the stream's at its offset";
            }
            _next = info.streamOffset + bytes;
            return {};
        case TAV_READ_SILENCE_NO_WRITER:
        case TAV_READ_SILENCE_STOPPED:
            if (result != bytes || info.silenceBytes != bytes || info.dataBytes != 0) {
                return "silence of the wrong count";
            }
            for (int i = 0; i < bytes; ++i) {
                if (data[i] != 0) {
                    return "silence that is not zeros";
                }
            }
            _next = info.streamOffset;
            return {};
        case TAV_READ_TIMED_OUT:
            if (result != 0 || info.dataBytes != 0 || info.silenceBytes != 0) {
                return "a time-out that delivered something";
            }
            _next = info.streamOffset;
            return {};
        default:
            return "unexpected outcome " + std::to_string(info.outcome);
    }
}

void StatusStress::Reader() {
    std::mt19937 random(std::random_device{}());
    std::vector<char> data(MaxRequest);
    while (!_stop || !_writerDone) {
        const int bytes = 1 + static_cast<int>(random() % MaxRequest);
        const unsigned roll = random() % 10;
        const int timeoutMs = roll < 3 ? -1 : roll < 5 ? 0 : static_cast<int>(random() % 20);
        TavReadInfo info{};
        info.structSize = sizeof info;
        const int result = TavRead2Ex(data.data(), bytes, timeoutMs, &info, nullptr);
        const std::string problem = CheckRead(bytes, result, info, data.data());
        if (!problem.empty()) {
            std::ostringstream what;
            what << "Reader, call " << _calls << " (" << bytes << " bytes, time-out " << timeoutMs
                 << " ms, returned " << result << ", outcome " << info.outcome << "): " << problem;
            Fail(what.str());
            return;
        }
        ++_calls;
        _dataSum += info.dataBytes;
        _silenceSum += info.silenceBytes;
        _skippedSum += info.skipped;
        _timeOuts += info.outcome == TAV_READ_TIMED_OUT;
        _skips += info.skipped > 0;
        if (random() % 2000 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 60));
        }
    }
}

void StatusStress::Observer() {
    TavStatus last = Snapshot();
    while (!_stop || !_writerDone) {
        const TavStatus s = Snapshot();
        ++_snapshots;
        std::ostringstream what;
        if (s.totalWritten !=
            s.totalRead + s.totalSkipped + s.totalDiscarded + s.pendingSkip + s.buffered) {
            what << "unbalanced: written " << s.totalWritten << ", read " << s.totalRead
                 << ", skipped " << s.totalSkipped << ", discarded " << s.totalDiscarded
                 << ", pending " << s.pendingSkip << ", buffered " << s.buffered;
        } else if (s.buffered < 0 || s.buffered > s.capacity || s.pendingSkip < 0 ||
                   s.streamRead + s.buffered != s.streamWritten) {
            what << "stream fields out of range";
        } else if (s.totalWritten < last.totalWritten || s.totalRead < last.totalRead ||
                   s.totalSkipped < last.totalSkipped || s.totalSilence < last.totalSilence ||
                   s.streamWritten < last.streamWritten || s.streamRead < last.streamRead) {
            what << "a total or offset went back";
        }
        if (!what.str().empty()) {
            Fail("snapshot " + std::to_string(_snapshots) + ": " + what.str());
            return;
        }
        last = s;
        std::this_thread::yield();
    }
}

std::string StatusStress::Run() {
    ::Uninitialize(false);
    if (!::Initialize(true, nullptr) || !::Initialize(false, nullptr)) {
        return "the roles did not start";
    }
    const TavStatus before = Snapshot();
    const char* text = std::getenv("BEXO_STRESS_SECONDS");
    const double seconds = text != nullptr && *text != '\0' ? std::atof(text) : 2;

    const auto begin = Clock::now();
    std::thread writer([this] { Writer(); });
    std::thread reader([this] { Reader(); });
    std::thread observer([this] { Observer(); });
    while (!_stop && Clock::now() - begin < std::chrono::duration<double>(seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    _stop = true;
    writer.join();
    // The Reader returns within its longest pace once the Writer is gone;
    // a Reader that does not is stuck, and the run ends rather than hang.
    const auto until = Clock::now() + StuckLimit;
    std::atomic<bool> joined{false};
    std::thread watchdog([&] {
        while (!joined && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!joined) {
            std::fprintf(stderr, "status stress: the Reader or the observer is stuck\n");
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
    reader.join();
    observer.join();
    joined = true;
    watchdog.join();
    ::Uninitialize(true);

    const TavStatus after = Snapshot();
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf(
        "status stress: %.1f s, %.0f MB written, %llu reads (%llu timed out, %llu after a "
        "skip), %llu snapshots\n",
        elapsed, _stored / 1e6, static_cast<unsigned long long>(_calls),
        static_cast<unsigned long long>(_timeOuts), static_cast<unsigned long long>(_skips),
        static_cast<unsigned long long>(_snapshots));
    if (!_failure.empty()) {
        return _failure;
    }
    std::ostringstream what;
    if (after.totalWritten - before.totalWritten != _stored) {
        what << "totalWritten grew by " << after.totalWritten - before.totalWritten << ", "
             << _stored << " stored\n";
    }
    if (after.totalRead - before.totalRead != _dataSum) {
        what << "totalRead grew by " << after.totalRead - before.totalRead << ", the reports' "
             << "dataBytes add up to " << _dataSum << "\n";
    }
    if (after.totalSilence - before.totalSilence != _silenceSum) {
        what << "totalSilence grew by " << after.totalSilence - before.totalSilence << ", the "
             << "reports' silenceBytes add up to " << _silenceSum << "\n";
    }
    if (after.totalSkipped - before.totalSkipped != _skippedSum) {
        what << "totalSkipped grew by " << after.totalSkipped - before.totalSkipped << ", the "
             << "reports' skipped add up to " << _skippedSum << "\n";
    }
    if (after.totalDiscarded != before.totalDiscarded) {
        what << "bytes discarded without a Reader start\n";
    }
    if (_dataSum == 0) {
        what << "the Reader got no data\n";
    }
    return what.str();
}

TEST(StatusStressTest, CountsAddUpAtEverySnapshotAndMatchTheReports) {
    const std::string failure = StatusStress().Run();
    EXPECT_TRUE(failure.empty()) << failure;
}

}  // namespace
}  // namespace BexoTests
