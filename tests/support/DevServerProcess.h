#pragma once

#include "support/TempDir.h"

#include <httplib.h>

#include <memory>
#include <sys/types.h>
#include <string>
#include <vector>

namespace Veridock::Test {

// veridock-devserver as a real child process on a free loopback port; stopped with SIGTERM.
class DevServerProcess
{
public:
    explicit DevServerProcess(const std::vector<std::string>& extraArgs = {});
    ~DevServerProcess();

    const std::string& baseUrl() const { return baseUrl_; }
    int pid() const { return pid_; }
    // host:port, as the endpoint variables take it.
    std::string hostPort() const;
    std::string caFile() const { return (dir_ / "ca.pem").string(); }
    // A client that trusts the server's CA.
    std::unique_ptr<httplib::SSLClient> Client() const;
    // The lines the log collector has received, in arrival order.
    std::vector<std::string> LogLines() const;
    // Sends SIGTERM and returns the exit status.
    int Stop();

private:
    TempDir dir_;
    pid_t pid_ = -1;
    std::string baseUrl_;
};

} // namespace Veridock::Test
