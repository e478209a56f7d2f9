// A set-up run killed with SIGKILL at random moments: after every kill the machine can still be
// read, no registry value is half written, and a new run on that machine sets the kit up. The
// moments come from a seed that is printed; VERIDOCK_KILL_SEED repeats a sequence, VERIDOCK_KILLS
// sets how many kills (CONTRIBUTING names the full run).
#include "FaultRows.h"
#include "SetUpRig.h"

#include "TestMachine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

using namespace Veridock::Test;
namespace fs = std::filesystem;

namespace {

constexpr int kRunLimitMs = 90000;
const char* const kRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

std::string Tool(const fs::path& machine, std::vector<std::string> arguments, int* status = nullptr)
{
    arguments.insert(arguments.begin(), {MachineTool().string(), "--machine", machine.string()});
    std::string output, errors;
    const int code = RunTool(arguments, &output, &errors);
    if (status)
        *status = code;
    return output + errors;
}

// Every value of the export by its key and name: "[key]\nname" -> the value's text.
std::map<std::string, std::string> Values(const std::string& exported)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(exported);
    std::string key, line, pending;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!pending.empty()) { // a value continued over lines ends with a backslash
            pending += "\n" + line;
        } else if (line.rfind('[', 0) == 0) {
            key = line;
            continue;
        } else if (line.empty() || line.rfind("Windows Registry Editor", 0) == 0) {
            continue;
        } else {
            pending = line;
        }
        if (!pending.empty() && pending.back() == '\\')
            continue;
        const size_t equals = pending.find("\"=") != std::string::npos ? pending.find("\"=") + 1 : pending.find('=');
        values[key + "\n" + pending.substr(0, equals)] = pending.substr(equals + 1);
        pending.clear();
    }
    return values;
}

std::string Export(const fs::path& machine, int* status)
{
    std::string all;
    for (const char* root : kRoots) {
        int code = 0;
        const fs::path file = machine.parent_path() / (machine.filename().string() + ".reg");
        Tool(machine, {"reg", "export", root, file.string()}, &code);
        all += ReadFile(file);
        *status = *status ? *status : code;
    }
    return all;
}

// The store opens, answers and passes SQLite's own check of every page and index.
std::string RegistryCheck(const fs::path& machine)
{
    sqlite3* db = nullptr;
    std::string verdict;
    if (sqlite3_open_v2((machine / "registry.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* into, int, char** columns, char**) {
                *static_cast<std::string*>(into) += columns[0] ? columns[0] : "";
                return 0;
            },
            &verdict, nullptr);
    } else {
        verdict = sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return verdict;
}

// Values that a set-up writes differently each time it runs.
bool ChangesEveryRun(const std::string& keyAndName)
{
    for (const char* name : {"\"InstallDate\"", "\"LastWrite"})
        if (keyAndName.find(name) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(CrashSafety, KilledSetUpsLeaveAReadableMachineAndANewRunCompletes)
{
    const char* seedText = std::getenv("VERIDOCK_KILL_SEED");
    const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                                   : static_cast<unsigned>(std::random_device{}());
    const char* killsText = std::getenv("VERIDOCK_KILLS");
    const int kills = killsText ? std::atoi(killsText) : 20;
    std::cout << "kill seed " << seed << " (VERIDOCK_KILL_SEED=" << seed << " repeats it), " << kills << " kills"
              << std::endl;
    std::mt19937 random(seed);

    SetUpRig rig;
    const FaultRow& clean = FindFaultRow("clean");
    // One whole run gives the values a finished set-up holds and how long a run lasts.
    const fs::path reference = rig.NewMachine();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(rig.WaitRun(rig.StartRun(clean, reference), kRunLimitMs), 0) << rig.Output();
    const auto runMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                           .count();
    int status = 0;
    const auto finished = Values(Export(reference, &status));
    ASSERT_EQ(status, 0);
    std::cout << "a whole run takes " << runMs << " ms" << std::endl;
    std::uniform_int_distribution<int> moment(0, static_cast<int>(runMs));

    for (int kill = 1; kill <= kills; ++kill) {
        const int delayMs = moment(random);
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delayMs) + " ms");
        const fs::path machine = rig.NewMachine();
        ASSERT_FALSE(machine.empty());
        const pid_t child = rig.StartRun(clean, machine);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        int childStatus = 0;
        const bool ended = waitpid(child, &childStatus, WNOHANG) == child;
        if (!ended) {
            ::kill(child, SIGKILL);
            waitpid(child, &childStatus, 0);
        }
        std::cout << "kill " << kill << ": after " << delayMs << " ms" << (ended ? " (the run had ended)" : "")
                  << std::endl;

        EXPECT_EQ(RegistryCheck(machine), "ok");
        int code = 0;
        const std::string installed = Tool(machine, {"installed"}, &code);
        EXPECT_EQ(code, 0) << installed;
        code = 0;
        const std::string exported = Export(machine, &code);
        EXPECT_EQ(code, 0) << exported;
        // What was exported reads back into a clean machine.
        const fs::path scratch = rig.NewMachine();
        const fs::path file = machine.parent_path() / (machine.filename().string() + ".reg");
        std::ofstream(file, std::ios::binary) << exported;
        EXPECT_EQ((Tool(scratch, {"reg", "import", file.string()}, &code), code), 0);
        // Every value there is the one a finished set-up holds: nothing is cut short.
        for (const auto& [keyAndName, text] : Values(exported)) {
            const auto whole = finished.find(keyAndName);
            if (whole != finished.end() && !ChangesEveryRun(keyAndName)) {
                EXPECT_EQ(text, whole->second) << keyAndName;
            }
        }
        fs::remove_all(scratch);

        const int again = rig.WaitRun(rig.StartRun(clean, machine), kRunLimitMs);
        EXPECT_EQ(again, 0) << (again == -1 ? "the new run hung and was killed\n" : "") << rig.Output();
        const std::string after = Tool(machine, {"installed"});
        EXPECT_NE(after.find(kCspRow), std::string::npos) << after;
        EXPECT_NE(after.find(kPluginRow), std::string::npos) << after;
        fs::remove_all(machine);
        if (HasFailure())
            return;
    }
}
