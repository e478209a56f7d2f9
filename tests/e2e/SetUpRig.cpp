#include "SetUpRig.h"

#include "TestMachine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace Veridock::Test {

namespace {

void SetVariable(std::vector<std::string>& environment, const std::string& name, const std::string& value)
{
    const std::string prefix = name + "=";
    for (std::string& entry : environment) {
        if (entry.rfind(prefix, 0) == 0) {
            entry = prefix + value;
            return;
        }
    }
    environment.push_back(prefix + value);
}

} // namespace

SetUpRig::SetUpRig()
{
    const fs::path fixtures = BuildDir() / "tests/fixtures/packages";
    const fs::path root = files_.path();
    fs::create_directories(root / "files/vendor");
    fs::create_directories(root / "files/roots");
    fs::create_directories(root / "machines");
    fs::copy_file(fixtures / "cadesplugin.msi", root / "files/cadesplugin.msi");
    fs::copy_file(fixtures / "cryptopro-csp.msi", root / "files/vendor/csp.msi");
    RunTool({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj",
             "/CN=Veridock Demo CA", "-keyout", (root / "root.key").string(), "-outform", "DER", "-out",
             (root / "files/roots/veridock-demo-root.cer").string()});
    server_ = std::make_unique<DevServerProcess>(
        std::vector<std::string>{"--config", (SourceDir() / "tests/fixtures/config/fault-matrix-config.json").string(),
                                 "--files", (root / "files").string()});
}

fs::path SetUpRig::NewMachine()
{
    const fs::path machine = files_.path() / "machines" / std::to_string(++machines_);
    const std::string folder = machine.string();
    std::string output, errors;
    if (RunTool({MachineTool().string(), "--machine", folder, "init", "--browser", "Google Chrome", "--browser",
                 "Microsoft Edge", "--default-browser", "ChromeHTML"},
                &output, &errors) != 0) {
        std::cerr << "veridock-machine init: " << output << errors << std::endl;
        return {};
    }
    return machine;
}

bool SetUpRig::SetFaults(const FaultRow& row)
{
    auto client = server_->Client();
    for (const std::string& query : row.faults) {
        auto result = client->Put(("/devserver/faults?" + query).c_str(), "", "text/plain");
        if (!result || result->status / 100 != 2)
            return false;
    }
    for (const std::string& query : row.switches) {
        auto result = client->Put(("/devserver/vendor/switches?" + query).c_str(), "", "text/plain");
        if (!result || result->status / 100 != 2)
            return false;
    }
    return true;
}

bool SetUpRig::ClearFaults()
{
    auto client = server_->Client();
    bool cleared = true;
    for (const char* path : {"/devserver/faults", "/devserver/vendor", "/devserver/hits", "/devserver/logstash"}) {
        auto result = client->Delete(path);
        cleared = cleared && result && result->status / 100 == 2;
    }
    return cleared;
}

pid_t SetUpRig::StartRun(const FaultRow& row, const fs::path& machine)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    const std::string server = server_->hostPort();
    const std::string closed = "127.0.0.1:" + std::to_string(FreePort());
    SetVariable(environment, "VERIDOCK_MACHINE", machine.string());
    SetVariable(environment, "VERIDOCK_CA_FILE", server_->caFile());
    SetVariable(environment, "VERIDOCK_E2E_SERVER", server);
    SetVariable(environment, "VERIDOCK_CONFIG_HOST", row.down == Down::ConfigurationServer ? closed : server);
    SetVariable(environment, "VERIDOCK_LOG_HOST", row.down == Down::LogCollector ? closed : server);
    SetVariable(environment, "VERIDOCK_FAULT_ROW", row.name);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=WizardRun.OneRun";
    char* argv[] = {program.data(), filter.data(), nullptr};
    const std::string output = (files_.path() / "run-output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv, envp.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

int SetUpRig::WaitRun(pid_t child, int limitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string SetUpRig::Output() const
{
    return ReadFile(files_.path() / "run-output.txt");
}

std::string SetUpRig::UserLog(const fs::path& machine)
{
    fs::path newest;
    fs::file_time_type newestTime;
    std::error_code ec;
    for (const auto& file : fs::recursive_directory_iterator(machine, ec)) {
        if (file.path().parent_path().filename() != "Logs" || !file.is_regular_file())
            continue;
        if (newest.empty() || file.last_write_time() > newestTime) {
            newest = file.path();
            newestTime = file.last_write_time();
        }
    }
    return newest.empty() ? std::string() : ReadFile(newest);
}

std::string FindRecord(const std::string& text, const std::string& pattern)
{
    std::vector<std::string> parts;
    std::istringstream split(pattern);
    for (std::string part; std::getline(split, part, '*');)
        parts.push_back(part);
    for (size_t start = text.find(parts.front()); start != std::string::npos;
         start = text.find(parts.front(), start + 1)) {
        size_t at = start + parts.front().size();
        bool holds = true;
        for (size_t i = 1; i < parts.size() && holds; ++i) {
            const size_t next = text.find(parts[i], at);
            holds = next != std::string::npos && text.find('\n', at) >= next;
            at = holds ? next + parts[i].size() : at;
        }
        if (holds) {
            const size_t lineStart = text.rfind('\n', start);
            const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
            const size_t lineEnd = text.find('\n', at > from ? at - 1 : at);
            return text.substr(from, (lineEnd == std::string::npos ? text.size() : lineEnd) - from);
        }
    }
    return {};
}

int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

} // namespace Veridock::Test
