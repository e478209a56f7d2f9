#pragma once

#include <sys/types.h>

namespace Veridock::Test {

// Ends a server the test started (SIGTERM, then waits for it) and forgets its pid; the wait
// status, or -1 when there was none.
int StopChildProcess(pid_t& pid);

} // namespace Veridock::Test
