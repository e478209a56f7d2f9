#pragma once

#include <windows.h>

#include <string>

namespace Veridock::Platform {

// A hidden child whose standard output and error come through an anonymous pipe, its standard input
// none. Our copy of the write end is closed once the child has started, so a read ends when the child
// (and whatever it started with the pipe) is done writing, output or not. Closing does not wait for the
// child or end it.
class CapturedProcess
{
public:
    CapturedProcess() = default;
    CapturedProcess(const CapturedProcess&) = delete;
    CapturedProcess& operator=(const CapturedProcess&) = delete;
    CapturedProcess(CapturedProcess&& other) noexcept;
    CapturedProcess& operator=(CapturedProcess&& other) noexcept;
    ~CapturedProcess();

    // CreateProcessA or CreateProcessW with the application and the whole command line; false when the
    // pipe or the process could not be made, with the Windows error in Error().
    bool Start(const std::string& application, std::string commandLine);
    bool Start(const std::wstring& application, std::wstring commandLine);
    DWORD Error() const { return error_; }

    // Returns at once for a console program.
    void WaitForInputIdle();
    // One read of at most limit bytes; empty when it fails or the child wrote nothing.
    std::string ReadOnce(DWORD limit);
    // Everything the child writes, read while it runs so a chatty child cannot block on a full pipe,
    // until the child has ended and the pipe holds nothing more. A child still running after `limit`
    // milliseconds is ended and the call returns false with what it had written.
    bool ReadToEnd(std::string& output, DWORD limit);

private:
    bool MakePipe(HANDLE& writeEnd);
    bool Started(BOOL created, HANDLE writeEnd);
    void Close();

    HANDLE readEnd_ = nullptr;
    PROCESS_INFORMATION process_{};
    DWORD error_ = ERROR_SUCCESS;
};

} // namespace Veridock::Platform
