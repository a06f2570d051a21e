// A Linux host may end its process (return from main, or exit) while one of
// its threads still waits in Read2 or in TavEventWait: the process must exit
// normally and soon, without touching freed memory on the way (the sanitizer
// builds fail the child otherwise). Each case runs exit_while_waiting_host in
// a child process with a deadline.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace BexoTests {
namespace {

struct ExitCase {
    const char* name;
    const char* wait;  // what the host's thread waits in
    const char* end;   // how main ends the process
};

void PrintTo(const ExitCase& exitCase, std::ostream* out) { *out << exitCase.name; }

class ExitWhileWaitingTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitWhileWaitingTest, ProcessExitsNormallyAndSoon) {
    const ExitCase& param = GetParam();
    std::string path = BEXO_EXIT_HOST_PATH;
    std::string wait = param.wait;
    std::string end = param.end;
    char* arguments[] = {path.data(), wait.data(), end.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, path.c_str(), nullptr, nullptr, arguments, environ), 0);

    // Generous: the sanitizer builds start slowly.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    pid_t waited = 0;
    while ((waited = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (waited == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the process did not exit within the deadline";
    }
    ASSERT_EQ(waited, child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the thread never blocked, 4: its wait ended";
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ExitWhileWaitingTest,
    ::testing::Values(ExitCase{"Read2ThenReturn", "read2", "return"},
                      ExitCase{"Read2ThenExit", "read2", "exit"},
                      ExitCase{"EventWaitThenReturn", "event", "return"},
                      ExitCase{"DestroyedEventWaitThenExit", "closed-event", "exit"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace BexoTests
