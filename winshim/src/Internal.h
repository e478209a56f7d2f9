#pragma once
// What the shim's own sources share: kernel objects behind HANDLEs and command-line splitting.

#include <windows.h>
#include <tlhelp32.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace WinShim {

// One child process; its process and thread handles share it.
struct ChildProcess
{
    std::mutex mutex;
    pid_t pid = -1;
    bool reaped = false;
    DWORD exitCode = 0;
    ~ChildProcess();
};

struct KernelObject
{
    enum class Kind
    {
        Pipe,
        Process,
        Thread,
        Token,
        Snapshot,
        Mutex,
    };
    explicit KernelObject(Kind k) : kind(k) {}
    ~KernelObject();
    Kind kind;
    int fd = -1;          // pipes; for mutexes the name's lock file
    bool inherit = false; // pipes
    std::shared_ptr<ChildProcess> child;
    bool elevated = false; // tokens
    DWORD access = 0;      // tokens
    std::vector<PROCESSENTRY32> processes; // snapshots
    size_t cursor = 0;                     // snapshots
    std::mutex cursorMutex;                // snapshots
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or nothing (with ERROR_INVALID_HANDLE) for a closed or foreign one.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

// Collects the child's exit status; blocking waits until it has ended.
void Reap(ChildProcess& child, bool blocking);

// Splits a command line as the Windows C runtime does: the program name up to the first
// blank (or between quotes, taken literally), then arguments where 2n backslashes before a
// quote give n backslashes and a delimiter, 2n+1 give n backslashes and a literal quote, and
// "" inside quotes gives a literal quote.
// CommandLineToArgvW keeps the older rule for "" inside quotes: a literal quote that also ends the
// quoted part (shellRule); the C runtime since 2008 stays inside the quotes.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line, bool shellRule = false);

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// The hidden environment entry ("=WinShimCreator=<id>") with which every child names its creator.
inline constexpr char kCreatorVariable[] = "=WinShimCreator=";

// Starts a program; argv[0] is what the child sees as its name. A Windows status on failure.
DWORD SpawnProcess(const std::string& program, const std::vector<std::string>& argv, const std::string& directory,
                   const std::vector<std::string>* environment, int stdinFd, int stdoutFd, int stderrFd, pid_t& pid);

// The host file a program name denotes, searched as CreateProcess searches; empty when missing.
std::string ResolveProgram(const std::string& name, DWORD& status);
// The host file of a program's Windows path taken as it is; empty with the Windows status when it
// is not there (ERROR_PATH_NOT_FOUND for a missing folder, ERROR_BAD_NETPATH off the machine).
std::string ProgramFile(const std::string& windowsPath, DWORD& status);

// Gives an .exe or .com file without execute permission the permission Windows never asks for.
void MakeProgramRunnable(const std::string& program);

// The running processes as a process snapshot lists them.
std::vector<PROCESSENTRY32> ProcessTable();

} // namespace WinShim
