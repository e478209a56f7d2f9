#include "support/ChildProcess.h"

#include <csignal>
#include <sys/wait.h>

namespace Veridock::Test {

int StopChildProcess(pid_t& pid)
{
    if (pid <= 0)
        return -1;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return status;
}

} // namespace Veridock::Test
