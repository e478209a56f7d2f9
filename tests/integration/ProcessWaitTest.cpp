// A thread waiting for a process does not keep other threads from asking about it or ending it.
#include "TestMachine.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <string>

namespace {

using Veridock::Test::TestMachine;

TEST(ProcessWait, WaitingLeavesExitCodeAndTerminateToOtherThreads)
{
    TestMachine machine;
    // The API starts programs of the machine only.
    std::filesystem::copy_file("/bin/sleep", machine.DriveC() / "Windows/System32/sleep.exe");
    std::string line = "sleep 60";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessA("C:\\Windows\\System32\\sleep.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << GetLastError();
    std::future<DWORD> waiter =
        std::async(std::launch::async, [&] { return WaitForSingleObject(process.hProcess, INFINITE); });
    // Give the waiter time to start waiting; the outcome does not depend on it.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);

    std::future<bool> other = std::async(std::launch::async, [&] {
        DWORD code = 0;
        const bool running = GetExitCodeProcess(process.hProcess, &code) && code == STILL_ACTIVE;
        return running && TerminateProcess(process.hProcess, 7);
    });
    // A lock held by the waiter would block the other thread until the child ends by itself.
    const bool answered = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the waiting thread blocks GetExitCodeProcess or TerminateProcess";
    if (!answered)
        ::kill(static_cast<pid_t>(process.dwProcessId), SIGKILL);
    EXPECT_EQ(waiter.get(), static_cast<DWORD>(WAIT_OBJECT_0));
    if (answered) {
        EXPECT_TRUE(other.get());
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeProcess(process.hProcess, &code));
        EXPECT_EQ(code, 7u);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

} // namespace
