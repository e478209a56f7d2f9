#include "support/DevServerProcess.h"

#include "support/ChildProcess.h"


#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Veridock::Test {

DevServerProcess::DevServerProcess(const std::vector<std::string>& extraArgs)
{
    std::vector<std::string> args{VERIDOCK_DEVSERVER_PATH, "--ca-out", caFile()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start veridock-devserver");
    }
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {};
    const bool ready = std::fgets(line, sizeof line, stream) != nullptr;
    std::fclose(stream);
    if (!ready) {
        Stop();
        throw std::runtime_error("veridock-devserver ended before it was ready");
    }
    baseUrl_ = line;
    while (!baseUrl_.empty() && (baseUrl_.back() == '\n' || baseUrl_.back() == '\r'))
        baseUrl_.pop_back();
}

DevServerProcess::~DevServerProcess()
{
    Stop();
}

std::string DevServerProcess::hostPort() const
{
    return baseUrl_.substr(std::string("https://").size());
}

std::unique_ptr<httplib::SSLClient> DevServerProcess::Client() const
{
    const std::string hp = hostPort();
    const size_t colon = hp.rfind(':');
    auto client = std::make_unique<httplib::SSLClient>(hp.substr(0, colon), std::stoi(hp.substr(colon + 1)));
    client->set_ca_cert_path(caFile().c_str());
    client->enable_server_certificate_verification(true);
    return client;
}

std::vector<std::string> DevServerProcess::LogLines() const
{
    auto client = Client();
    auto result = client->Get("/devserver/logstash");
    if (!result || result->status != 200)
        throw std::runtime_error("read-back of the log collector failed");
    // The read-back is a JSON array of strings; decoded here with the few escapes it uses.
    std::vector<std::string> lines;
    const std::string& body = result->body;
    size_t i = 0;
    while ((i = body.find('"', i)) != std::string::npos) {
        std::string text;
        for (++i; i < body.size() && body[i] != '"'; ++i) {
            if (body[i] != '\\') {
                text += body[i];
                continue;
            }
            const char e = body[++i];
            if (e == 'n')
                text += '\n';
            else if (e == 'r')
                text += '\r';
            else if (e == 't')
                text += '\t';
            else if (e == 'u') {
                text += static_cast<char>(std::stoi(body.substr(i + 1, 4), nullptr, 16));
                i += 4;
            } else
                text += e;
        }
        lines.push_back(text);
        ++i;
    }
    return lines;
}

int DevServerProcess::Stop()
{
    return StopChildProcess(pid_);
}

} // namespace Veridock::Test
