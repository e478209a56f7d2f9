#include "TestMachine.h"

#include "machine/MachineFolder.h"
#include "support/LogFile.h"

#include "core/GlobalSettings.h"
#include "core/Log.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Veridock::Test {

namespace fs = std::filesystem;

WinShim::MachineFacts TestMachine::DefaultFacts()
{
    WinShim::MachineFacts facts;
    facts.user = "ivan";
    facts.uuid = "4C4C4544-0042-3010-8052-B4C04F4B4E32";
    facts.processorId = "BFEBFBFF000906EA";
    facts.biosSerial = "7B2KQ42";
    facts.diskSerials = {"S3Z9NB0K123456"};
    return facts;
}

TestMachine::TestMachine(const WinShim::MachineFacts& facts) : folder_(dir_ / "machine")
{
    std::string error;
    if (!WinShim::CreateMachine(folder_, facts, error))
        throw std::runtime_error("cannot create a test machine: " + error);
    setenv("VERIDOCK_MACHINE", folder_.c_str(), 1);
}

TestMachine::~TestMachine()
{
    unsetenv("VERIDOCK_MACHINE");
}

bool TestMachine::Import(const std::string& fixture, std::string* message) const
{
    std::string errors;
    const int status =
        RunTool({MachineTool().string(), "--machine", folder_.string(), "reg", "import", RegFixture(fixture).string()},
                nullptr, &errors);
    if (message)
        *message = errors;
    return status == 0;
}

fs::path SourceDir()
{
    const char* dir = std::getenv("VERIDOCK_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path(".");
}

fs::path BuildDir()
{
    const char* dir = std::getenv("VERIDOCK_BUILD_DIR");
    return dir ? fs::path(dir) : fs::path(".");
}

fs::path RegFixture(const std::string& name)
{
    return SourceDir() / "tests/fixtures/registry" / name;
}

fs::path MachineTool()
{
    return BuildDir() / "tools/machine/veridock-machine";
}

namespace {

std::string ReadAll(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

} // namespace

int RunTool(const std::vector<std::string>& argv, std::string* output, std::string* errors)
{
    TempDir capture;
    const fs::path out = capture / "out";
    const fs::path err = capture / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (output)
        *output = ReadAll(out);
    if (errors)
        *errors = ReadAll(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace Veridock::Test
