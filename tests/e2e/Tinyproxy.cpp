#include "Tinyproxy.h"

#include "support/ChildProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace Veridock::Test {

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

bool Accepts(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    const bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return connected;
}

} // namespace

int FreeLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

Tinyproxy::Tinyproxy(const std::filesystem::path& folder, const std::string& privateHosts)
    : port_(FreeLoopbackPort()), log_(folder / "tinyproxy.log")
{
    const std::filesystem::path config = folder / "tinyproxy.conf";
    std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                          << "LogLevel Connect\nLogFile \"" << log_.string() << "\"\nAllow 127.0.0.1\n";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(std::string("LD_PRELOAD=") + VERIDOCK_PROXY_RESOLVER);
    environment.push_back("VERIDOCK_PROXY_HOSTS=" + privateHosts);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/usr/bin/tinyproxy";
    std::string foreground = "-d";
    std::string configOption = "-c";
    std::string configText = config.string();
    char* argv[] = {program.data(), foreground.data(), configOption.data(), configText.data(), nullptr};
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, envp.data()) != 0)
        pid_ = -1;
    for (int i = 0; i < 100 && pid_ > 0 && !Accepts(port_); ++i)
        usleep(50000);
}

Tinyproxy::~Tinyproxy()
{
    StopChildProcess(pid_);
}

bool Tinyproxy::Running() const
{
    return pid_ > 0 && Accepts(port_);
}

std::string Tinyproxy::Log() const
{
    std::ifstream stream(log_, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

} // namespace Veridock::Test
