// A tinyproxy on loopback, in the foreground, for one test: its log and configuration in a folder
// of the test, the host names only it resolves, stopped by its pid.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace Veridock::Test {

// A loopback port nobody listens on at the moment of asking.
int FreeLoopbackPort();

class Tinyproxy
{
public:
    // privateHosts: "name=address[,...]", names that only the proxy resolves.
    Tinyproxy(const std::filesystem::path& folder, const std::string& privateHosts);
    ~Tinyproxy();
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    bool Running() const;
    int port() const { return port_; }
    std::string Log() const;

private:
    pid_t pid_ = -1;
    int port_;
    std::filesystem::path log_;
};

} // namespace Veridock::Test
