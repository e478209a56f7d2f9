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

// The machine's registry in .reg files, one a root; each must read back into a clean machine.
std::string ExportAndReadBack(const fs::path& machine, const fs::path& scratch)
{
    std::string all;
    for (const char* root : kRoots) {
        const fs::path file = machine.parent_path() / (machine.filename().string() + "-" + root + ".reg");
        int code = 0;
        const std::string output = Tool(machine, {"reg", "export", root, file.string()}, &code);
        EXPECT_EQ(code, 0) << root << ": " << output;
        all += ReadFile(file);
        if (!scratch.empty()) {
            const std::string imported = Tool(scratch, {"reg", "import", file.string()}, &code);
            EXPECT_EQ(code, 0) << root << ": " << imported;
        }
        fs::remove(file);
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
    // InstallSource names the folder the package was installed from: each run's own.
    for (const char* name : {"\"InstallDate\"", "\"LastWrite", "\"InstallSource\""})
        if (keyAndName.find(name) != std::string::npos)
            return true;
    return false;
}

// Waits until the run's log shows the set-up phase begin; false when the run ended first.
bool ReachesSetUp(const fs::path& machine, pid_t child)
{
    for (int i = 0; i < 6000; ++i) {
        if (SetUpRig::UserLog(machine).find("InstallingAndConfiguringPackages: start") != std::string::npos)
            return true;
        if (kill(child, 0) != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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
    // One whole run gives the values a finished set-up holds, how long a run lasts and how long
    // its set-up phase (installation, configuration, root certificates) lasts.
    const fs::path reference = rig.NewMachine();
    const auto started = std::chrono::steady_clock::now();
    const pid_t first = rig.StartRun(clean, reference);
    ASSERT_TRUE(ReachesSetUp(reference, first));
    const auto setUpStarted = std::chrono::steady_clock::now();
    ASSERT_EQ(rig.WaitRun(first, kRunLimitMs), 0) << rig.Output();
    const auto ended = std::chrono::steady_clock::now();
    const auto runMs = std::chrono::duration_cast<std::chrono::milliseconds>(ended - started).count();
    const auto setUpMs = std::chrono::duration_cast<std::chrono::milliseconds>(ended - setUpStarted).count();
    const auto finished = Values(ExportAndReadBack(reference, {}));
    ASSERT_FALSE(HasFailure());
    std::cout << "a whole run takes " << runMs << " ms, its set-up phase " << setUpMs << " ms" << std::endl;
    // Odd kills fall anywhere in a run, even ones in its set-up phase, where the machine is written.
    // The seed gives the fraction of the phase; the milliseconds follow this machine's speed.
    std::uniform_real_distribution<double> fraction(0.0, 1.0);

    // A moment after the run has ended kills nothing; another moment is drawn then.
    int kill = 0;
    for (int attempt = 1; kill < kills && attempt <= 3 * kills; ++attempt) {
        const bool setUpPhase = kill % 2 == 1;
        const double part = fraction(random);
        const int delayMs = static_cast<int>(part * static_cast<double>(setUpPhase ? setUpMs : runMs));
        const fs::path machine = rig.NewMachine();
        ASSERT_FALSE(machine.empty());
        const pid_t child = rig.StartRun(clean, machine);
        ASSERT_GT(child, 0);
        if (setUpPhase && !ReachesSetUp(machine, child)) {
            std::cout << "the run ended before its set-up phase" << std::endl;
            waitpid(child, nullptr, 0);
            fs::remove_all(machine);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        int childStatus = 0;
        if (waitpid(child, &childStatus, WNOHANG) == child) {
            std::cout << "after " << delayMs << " ms the run had ended" << std::endl;
            fs::remove_all(machine);
            continue;
        }
        ::kill(child, SIGKILL);
        waitpid(child, &childStatus, 0);
        ++kill;
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delayMs) + " ms" +
                     (setUpPhase ? " of the set-up phase" : ""));
        const std::string log = SetUpRig::UserLog(machine);
        const size_t lastLine = log.rfind("\n[", log.size() > 1 ? log.size() - 2 : 0);
        std::cout << "kill " << kill << " after " << delayMs << " ms (" << static_cast<int>(part * 100) << "%)"
                  << (setUpPhase ? " of the set-up phase" : "")
                  << ", the last record: " << (lastLine == std::string::npos ? log : log.substr(lastLine + 1, 300))
                  << std::endl;

        EXPECT_EQ(RegistryCheck(machine), "ok");
        int code = 0;
        const std::string installed = Tool(machine, {"installed"}, &code);
        EXPECT_EQ(code, 0) << installed;
        const fs::path scratch = rig.NewMachine();
        const std::string exported = ExportAndReadBack(machine, scratch);
        // Every value there is the one a finished set-up holds: nothing is cut short.
        int compared = 0;
        for (const auto& [keyAndName, text] : Values(exported)) {
            const auto whole = finished.find(keyAndName);
            if (whole != finished.end() && !ChangesEveryRun(keyAndName)) {
                EXPECT_EQ(text, whole->second) << keyAndName;
                ++compared;
            }
        }
        EXPECT_GT(compared, 0);
        // A program's Uninstall entry is written at once: present with every value, or absent.
        const auto entries = [](const std::map<std::string, std::string>& values) {
            std::map<std::string, int> count;
            for (const auto& value : values)
                if (value.first.find("\\Uninstall\\") != std::string::npos)
                    ++count[value.first.substr(0, value.first.find('\n'))];
            return count;
        };
        const auto wholeEntries = entries(finished);
        for (const auto& [entry, count] : entries(Values(exported))) {
            const auto whole = wholeEntries.find(entry);
            EXPECT_TRUE(whole == wholeEntries.end() || whole->second == count) << entry << " is not whole";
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
    EXPECT_EQ(kill, kills) << "too many moments fell after the end of the run";
}
