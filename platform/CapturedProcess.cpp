#include "platform/CapturedProcess.h"

#include <chrono>
#include <utility>
#include <vector>

namespace Veridock::Platform {

namespace {

template <typename StartupInfo>
StartupInfo HiddenWithOutputTo(HANDLE writeEnd)
{
    StartupInfo startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    return startup;
}

} // namespace

CapturedProcess::CapturedProcess(CapturedProcess&& other) noexcept
    : readEnd_(std::exchange(other.readEnd_, nullptr)), process_(std::exchange(other.process_, {})),
      error_(other.error_)
{
}

CapturedProcess& CapturedProcess::operator=(CapturedProcess&& other) noexcept
{
    if (this != &other) {
        Close();
        readEnd_ = std::exchange(other.readEnd_, nullptr);
        process_ = std::exchange(other.process_, {});
        error_ = other.error_;
    }
    return *this;
}

CapturedProcess::~CapturedProcess()
{
    Close();
}

void CapturedProcess::Close()
{
    if (process_.hProcess)
        CloseHandle(process_.hProcess);
    if (process_.hThread)
        CloseHandle(process_.hThread);
    if (readEnd_)
        CloseHandle(readEnd_);
    process_ = {};
    readEnd_ = nullptr;
}

bool CapturedProcess::MakePipe(HANDLE& writeEnd)
{
    Close();
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = nullptr;
    attributes.bInheritHandle = TRUE;
    writeEnd = nullptr;
    // Only the write end goes to the child: an inherited read end would keep the pipe open after
    // the child is done writing.
    if (CreatePipe(&readEnd_, &writeEnd, &attributes, 0) && SetHandleInformation(readEnd_, HANDLE_FLAG_INHERIT, 0))
        return true;
    error_ = GetLastError();
    if (writeEnd)
        CloseHandle(writeEnd);
    Close();
    return false;
}

bool CapturedProcess::Started(BOOL created, HANDLE writeEnd)
{
    error_ = created ? ERROR_SUCCESS : GetLastError();
    CloseHandle(writeEnd);
    if (!created)
        Close();
    return created != FALSE;
}

bool CapturedProcess::Start(const std::string& application, std::string commandLine)
{
    HANDLE writeEnd = nullptr;
    if (!MakePipe(writeEnd))
        return false;
    STARTUPINFOA startup = HiddenWithOutputTo<STARTUPINFOA>(writeEnd);
    const BOOL created = CreateProcessA(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process_);
    return Started(created, writeEnd);
}

bool CapturedProcess::Start(const std::wstring& application, std::wstring commandLine)
{
    HANDLE writeEnd = nullptr;
    if (!MakePipe(writeEnd))
        return false;
    STARTUPINFOW startup = HiddenWithOutputTo<STARTUPINFOW>(writeEnd);
    const BOOL created = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process_);
    return Started(created, writeEnd);
}

void CapturedProcess::WaitForInputIdle()
{
    if (process_.hProcess)
        ::WaitForInputIdle(process_.hProcess, INFINITE);
}

std::string CapturedProcess::ReadOnce(DWORD limit)
{
    if (!readEnd_ || limit == 0)
        return {};
    std::vector<char> buffer(limit);
    DWORD read = 0;
    if (!ReadFile(readEnd_, buffer.data(), limit, &read, nullptr))
        return {};
    return std::string(buffer.data(), read);
}

bool CapturedProcess::ReadToEnd(std::string& output, DWORD limit)
{
    output.clear();
    if (!readEnd_)
        return false;
    // The pipe is only read when it holds something, and the clock is looked at in between: a child
    // that never ends or never closes its output cannot hold the caller (the WMI tool under Wine does
    // both).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
    constexpr DWORD slice = 20;
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(readEnd_, nullptr, 0, nullptr, &available, nullptr))
            break; // every writer is done
        if (available > 0) {
            DWORD read = 0;
            if (!ReadFile(readEnd_, buffer, available < sizeof buffer ? available : sizeof buffer, &read, nullptr))
                break;
            output.append(buffer, read);
            continue;
        }
        // Nothing to read: a child that has ended will write no more, even if its pipe stays open.
        if (WaitForSingleObject(process_.hProcess, slice) == WAIT_OBJECT_0) {
            if (PeekNamedPipe(readEnd_, nullptr, 0, nullptr, &available, nullptr) && available > 0)
                continue;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            TerminateProcess(process_.hProcess, ERROR_TIMEOUT);
            WaitForSingleObject(process_.hProcess, 1000);
            return false;
        }
    }
    // The output is complete once every writer has closed it, whether or not the child goes on.
    return true;
}

} // namespace Veridock::Platform
