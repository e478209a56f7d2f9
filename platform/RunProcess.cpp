#include "platform/Package.h"

#include "core/Log.h"

#include <windows.h>

#include <tlhelp32.h>

#include <chrono>
#include <thread>
#include <vector>

namespace Veridock::Platform {

namespace {

// Whether the process or a process it started is still listed. Installers often hand the work to
// a child and exit; a snapshot that cannot be taken ends the wait.
bool RunningWithChildren(DWORD processId)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    bool running = false;
    for (BOOL more = Process32First(snapshot, &entry); more && !running; more = Process32Next(snapshot, &entry))
        running = entry.th32ProcessID == processId || entry.th32ParentProcessID == processId;
    CloseHandle(snapshot);
    return running;
}

} // namespace

Core::Status Package::RunProcess(const std::string& commandLine, std::string& record)
{
    // CreateProcessA may write into the command line.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        record += ": Could not create process, error code: " + std::to_string(GetLastError());
        Core::Log(record, Core::LogLevel::Trace, true);
        return Core::Status::InstallFailed;
    }
    do {
        std::this_thread::sleep_for(std::chrono::seconds(3));
    } while (RunningWithChildren(process.dwProcessId));
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    record += ": Create process successfull";
    Core::Log(record, Core::LogLevel::Trace, true);
    return Core::Status::Success;
}

} // namespace Veridock::Platform
