#include "platform/CapturedProcess.h"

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

std::string CapturedProcess::ReadToEnd()
{
    if (!readEnd_)
        return {};
    std::string output;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(readEnd_, buffer, sizeof buffer, &read, nullptr) && read > 0)
        output.append(buffer, read);
    WaitForSingleObject(process_.hProcess, INFINITE);
    return output;
}

} // namespace Veridock::Platform
