#include "HelperProcess.h"

#include "../Internal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace WinShim::Msi {

namespace {

// Collects what the child writes until it closes its output or the deadline passes; false when
// the deadline passed first.
bool Collect(int fd, std::chrono::steady_clock::time_point deadline, std::string& output)
{
    char chunk[65536];
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        if (ready < 0 && errno != EINTR)
            return true; // nothing more can be read; the exit status tells the rest
        if (ready <= 0)
            continue;
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return true;
        output.append(chunk, static_cast<size_t>(got));
    }
}

} // namespace

HelperOutcome RunHelper(const std::string& program, const std::vector<std::string>& args,
                        std::chrono::milliseconds limit)
{
    HelperOutcome outcome;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        outcome.detail = std::string("no pipe: ") + std::strerror(errno);
        return outcome;
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = -1;
    // Standard error stays the caller's: what the libraries complain about is seen where it used to be.
    const DWORD status = SpawnProcess(program, argv, "", nullptr, -1, fds[1], STDERR_FILENO, pid);
    close(fds[1]);
    if (status != ERROR_SUCCESS) {
        close(fds[0]);
        outcome.detail = "cannot start " + program + " (error " + std::to_string(status) + ")";
        return outcome;
    }
    const bool finished = Collect(fds[0], std::chrono::steady_clock::now() + limit, outcome.output);
    close(fds[0]);
    if (!finished)
        kill(pid, SIGKILL);
    int wait = 0;
    while (waitpid(pid, &wait, 0) < 0 && errno == EINTR) {
    }
    if (!finished) {
        outcome.end = HelperOutcome::End::TimedOut;
        outcome.detail = program + " did not finish within " + std::to_string(limit.count()) + " ms";
    } else if (WIFEXITED(wait) && WEXITSTATUS(wait) == 0) {
        outcome.end = HelperOutcome::End::Answered;
    } else {
        outcome.end = HelperOutcome::End::Crashed;
        outcome.detail = program + (WIFSIGNALED(wait) ? " ended by signal " + std::to_string(WTERMSIG(wait))
                                                      : " ended with exit code " + std::to_string(WEXITSTATUS(wait)));
    }
    return outcome;
}

} // namespace WinShim::Msi
