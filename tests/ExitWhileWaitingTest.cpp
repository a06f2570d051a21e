// A Linux host may end its process (return from main, or exit) while one of
// its threads still waits in Read2 or in TavEventWait, or right after the
// call that woke its Read2: the process must exit normally and soon, without
// touching freed memory on the way (the sanitizer builds fail the child
// otherwise, and what they report is shown). Each case runs
// exit_while_waiting_host in a child process with a deadline.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
    // The child's errors go to a file: a sanitizer that reports while the
    // process exits can lose the race to the exit status.
    char log[] = "/tmp/bexo-exit-while-waiting-XXXXXX";
    const int logFile = mkstemp(log);
    ASSERT_GE(logFile, 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, logFile, 2);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &files, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&files);
    close(logFile);
    ASSERT_EQ(spawned, 0);
    const auto errors = [&log] {
        std::ifstream file(log);
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        unlink(log);
        return text;
    };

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
        FAIL() << "the process did not exit within the deadline\n" << errors();
    }
    const std::string reported = errors();
    ASSERT_EQ(waited, child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << reported;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the thread never blocked, 4: its wait ended\n"
                                      << reported;
    EXPECT_EQ(reported, "");
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ExitWhileWaitingTest,
    ::testing::Values(
        ExitCase{"Read2ThenReturn", "read2", "return"}, ExitCase{"Read2ThenExit", "read2", "exit"},
        ExitCase{"EventWaitThenReturn", "event", "return"},
        ExitCase{"DestroyedEventWaitThenExit", "closed-event", "exit"},
        // main returns right after waking its Read2, which runs on.
        ExitCase{"ReturnRightAfterTheWriteThatWokeRead2", "woken-by-write", "return"},
        ExitCase{"ReturnRightAfterTheWriterStopThatWokeRead2", "woken-by-writer-stop", "return"},
        ExitCase{"ReturnRightAfterTheReaderStopThatWokeRead2", "woken-by-reader-stop", "return"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace BexoTests
