// The registry stays whole when several processes write it and when a writer is killed.
#include "TestMachine.h"

#include "machine/MachineFolder.h"
#include "machine/RegistryStore.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Veridock::Test::BuildDir;
using Veridock::Test::TestMachine;

struct Child
{
    PROCESS_INFORMATION process{};
    HANDLE output = nullptr;
};

// Starts the writer through CreateProcessA, its standard output on a pipe when asked.
Child StartWriter(const std::string& arguments, bool captureOutput)
{
    Child child;
    // The API starts programs of the machine only: the writer is copied onto it.
    const std::filesystem::path onMachine = WinShim::DriveC(WinShim::CurrentMachine()) / "Tools/registry_writer.exe";
    std::filesystem::create_directories(onMachine.parent_path());
    std::filesystem::copy_file(BuildDir() / "tests/integration/registry_writer", onMachine,
                               std::filesystem::copy_options::skip_existing);
    const std::string program = "C:\\Tools\\registry_writer.exe";
    std::string line = "registry_writer " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    HANDLE write = nullptr;
    if (captureOutput) {
        SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        EXPECT_TRUE(CreatePipe(&child.output, &write, &security, 0));
        SetHandleInformation(child.output, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = write;
    }
    EXPECT_TRUE(CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                               &child.process))
        << GetLastError();
    if (write)
        CloseHandle(write);
    return child;
}

DWORD Finish(Child& child)
{
    EXPECT_EQ(WaitForSingleObject(child.process.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(child.process.hProcess, &code));
    CloseHandle(child.process.hProcess);
    CloseHandle(child.process.hThread);
    if (child.output)
        CloseHandle(child.output);
    return code;
}

DWORD ValueCount(const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return values;
}

TEST(RegistryProcesses, TwoWritersAtOnceLoseNothing)
{
    TestMachine machine;
    Child first = StartWriter("values SOFTWARE\\Shared a 400", false);
    Child second = StartWriter("values SOFTWARE\\Shared b 400", false);
    EXPECT_EQ(Finish(first), 0u);
    EXPECT_EQ(Finish(second), 0u);
    EXPECT_EQ(ValueCount("SOFTWARE\\Shared"), 800u);
}

TEST(RegistryProcesses, WriterKilledMidTransactionLeavesWholeBatches)
{
    TestMachine machine;
    // Half a batch is several megabytes: more than SQLite keeps in memory, so uncommitted pages
    // already sit in the log file when the writer dies.
    for (int stop : {1, 3}) {
        const std::string key = "SOFTWARE\\Batches" + std::to_string(stop);
        Child writer = StartWriter("batches " + key + " 600 " + std::to_string(stop), true);
        std::string seen;
        char buffer[256];
        DWORD read = 0;
        while (seen.find("mid") == std::string::npos && ReadFile(writer.output, buffer, sizeof buffer, &read, nullptr))
            seen.append(buffer, read);
        ASSERT_NE(seen.find("mid"), std::string::npos) << "the writer stopped early: " << seen;
        ASSERT_TRUE(TerminateProcess(writer.process.hProcess, 9));
        Finish(writer);

        LONG status = ERROR_SUCCESS;
        auto registry = WinShim::RegistryStore::ForMachine(machine.folder(), status);
        ASSERT_TRUE(registry);
        EXPECT_EQ(registry->Check(), ERROR_SUCCESS);
        HKEY parent = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &parent), ERROR_SUCCESS);
        DWORD batches = 0;
        ASSERT_EQ(RegQueryInfoKeyA(parent, nullptr, nullptr, nullptr, &batches, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(parent);
        EXPECT_EQ(batches, static_cast<DWORD>(stop)) << key;
        for (int b = 0; b < stop; ++b)
            EXPECT_EQ(ValueCount((key + "\\batch" + std::to_string(b)).c_str()), 600u) << key << " batch " << b;
    }
}

} // namespace
