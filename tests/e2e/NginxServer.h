// Debian's nginx with deploy/nginx's site on a loopback port, for one test: its prefix, pid file,
// logs and test authority in a folder of the test (tests/support/nginx-loopback), stopped by its pid.
#pragma once

#include <httplib.h>

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Veridock::Test {

class NginxServer
{
public:
    // The configuration is configFolder/tavrel-installer-config.json (and its .sig), the files
    // under /files/ come from filesFolder; site lets the test give the site renderer more values.
    NginxServer(const std::filesystem::path& folder, const std::filesystem::path& configFolder,
                const std::filesystem::path& filesFolder, const std::vector<std::string>& site = {});
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool Running() const;
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string baseUrl() const { return "https://" + hostPort(); }
    std::filesystem::path caFile() const { return folder_ / "tls/ca.pem"; }
    std::unique_ptr<httplib::SSLClient> Client() const;

    // One line of the collector file; parsed is false for a line that is not one whole record.
    struct Record
    {
        bool parsed = false;
        std::string time;
        std::string client;
        std::string body;
        std::string text;
    };
    std::vector<Record> Records() const;
    std::string ErrorLog() const;
    std::string AccessLog() const;
    // SIGTERM to the master, which ends its workers; answers the exit status.
    int Stop();

private:
    std::filesystem::path folder_;
    int port_;
    pid_t pid_ = -1;
};

} // namespace Veridock::Test
