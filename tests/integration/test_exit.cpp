// How the process ends when an exception escapes the event loop while log lines are uploaded.
#include "support/DevServerProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Runs the program and returns its exit code, or -1 when it is still running after the limit
// (it is then killed, so a hang fails the test instead of stalling it).
int RunWithLimit(const std::string& program, std::chrono::seconds limit)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -2;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(50ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(Exit, ExceptionFromASlotWhilePostingEndsWithCodeOne)
{
    Veridock::Test::DevServerProcess server;
    setenv("VERIDOCK_CA_FILE", server.caFile().c_str(), 1);
    setenv("VERIDOCK_LOG_HOST", server.hostPort().c_str(), 1);
    // The exit flush (3 s) and the transfer time-out (30 s) lie well inside this limit, so only a
    // real hang reaches it.
    EXPECT_EQ(RunWithLimit(VERIDOCK_THROWING_APP_PATH, 60s), 1) << "-1 means the process hung at exit";
    EXPECT_FALSE(server.LogLines().empty()) << "the child posted to the collector";
}
