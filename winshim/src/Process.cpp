#include "AnsiCodePage.h"
#include "Internal.h"
#include "ShellSearch.h"

#include "machine/HostPath.h"
#include "machine/MachineFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace WinShim {

namespace {

DWORD StatusOfErrno(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

bool IsFile(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool HasExtension(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::vector<std::string> ParseEnvironment(const void* block, bool wide)
{
    std::vector<std::string> entries;
    if (wide) {
        for (auto* p = static_cast<const wchar_t*>(block); *p; p += std::wcslen(p) + 1)
            entries.push_back(Narrow(p));
    } else {
        for (auto* p = static_cast<const char*>(block); *p; p += std::strlen(p) + 1)
            entries.emplace_back(p);
    }
    return entries;
}

// The program of a command line without an application name. A quoted name is taken whole; an
// unquoted one with blanks is tried at every blank from the left, as Windows does: for
// C:\Users\first last\setup.exe it tries C:\Users\first.exe before the whole path.
std::string ResolveUnquoted(const std::string& line, const std::string& first, DWORD& status)
{
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    if (start < line.size() && line[start] == '"')
        return ResolveProgram(first, status);
    for (size_t end = start; end <= line.size(); ++end) {
        if (end < line.size() && line[end] != ' ' && line[end] != '\t')
            continue;
        if (end == start)
            continue;
        const std::string program = ResolveProgram(line.substr(start, end - start), status);
        if (!program.empty())
            return program;
    }
    status = ERROR_FILE_NOT_FOUND;
    return {};
}

BOOL Create(const std::string* application, const std::string* commandLine, BOOL inheritHandles, DWORD flags,
            const void* environment, const std::string* directory, DWORD startFlags, HANDLE in, HANDLE out, HANDLE err,
            LPPROCESS_INFORMATION information)
{
    if ((!application && !commandLine) || !information) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> argv;
    for (const std::wstring& arg : SplitCommandLine(Widen(commandLine ? *commandLine : "\"" + *application + "\"")))
        argv.push_back(Narrow(arg));
    DWORD status = ERROR_SUCCESS;
    std::string program;
    if (application) {
        program = ProgramFile(*application, status);
    } else {
        program = ResolveUnquoted(*commandLine, argv.front(), status);
    }
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return FALSE;
    }
    std::string hostDirectory;
    if (directory) {
        std::error_code ec;
        hostDirectory = HostPath(*directory).string();
        if (!std::filesystem::is_directory(hostDirectory, ec)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
    }
    MakeProgramRunnable(program);
    // Standard handles reach the child only when they are inheritable and inheritance is on.
    int fds[3] = {-1, -1, -1};
    if (startFlags & STARTF_USESTDHANDLES) {
        const HANDLE handles[3] = {in, out, err};
        for (int k = 0; k < 3; ++k) {
            std::shared_ptr<KernelObject> object =
                handles[k] && handles[k] != INVALID_HANDLE_VALUE ? FindHandle(handles[k]) : nullptr;
            if (object && object->kind == KernelObject::Kind::Pipe && object->inherit && inheritHandles)
                fds[k] = object->fd;
        }
    } else {
        fds[0] = 0;
        fds[1] = 1;
        fds[2] = 2;
    }
    std::vector<std::string> environmentEntries;
    if (environment)
        environmentEntries = ParseEnvironment(environment, flags & CREATE_UNICODE_ENVIRONMENT);
    pid_t pid = -1;
    status = SpawnProcess(program, argv, hostDirectory,
                          environment ? &environmentEntries : nullptr, fds[0], fds[1], fds[2], pid);
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return FALSE;
    }
    auto child = std::make_shared<ChildProcess>();
    child->pid = pid;
    auto process = std::make_shared<KernelObject>(KernelObject::Kind::Process);
    process->child = child;
    auto thread = std::make_shared<KernelObject>(KernelObject::Kind::Thread);
    thread->child = child;
    information->hProcess = AddHandle(process);
    information->hThread = AddHandle(thread);
    information->dwProcessId = static_cast<DWORD>(pid);
    information->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}

} // namespace

std::string ProgramFile(const std::string& windowsPath, DWORD& status)
{
    status = ERROR_SUCCESS;
    const std::filesystem::path host = HostPath(windowsPath);
    if (IsFile(host.string()))
        return host.string();
    std::error_code ec;
    if (host.empty())
        status = ERROR_BAD_NETPATH;
    else if (!std::filesystem::is_directory(host.parent_path(), ec))
        status = ERROR_PATH_NOT_FOUND;
    else
        status = ERROR_FILE_NOT_FOUND;
    return {};
}

std::string ResolveProgram(const std::string& name, DWORD& status)
{
    // ".exe" is added to a name without an extension, whether or not a folder comes with it. The
    // program of a command line is searched for, and a failed search finds no file, whichever part
    // of the path is missing.
    const std::string file = HasExtension(name) ? name : name + ".exe";
    status = ERROR_SUCCESS;
    const std::string program =
        name.find_first_of("/\\:") != std::string::npos ? ProgramFile(file, status) : ProcessFindProgram(name);
    if (program.empty())
        status = ERROR_FILE_NOT_FOUND;
    return program;
}

namespace {

bool TokenLimited()
{
    const size_t length = std::strlen(kTokenVariable);
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, kTokenVariable, length) == 0)
            return true;
    }
    return false;
}

} // namespace

bool ProcessElevated()
{
    MachineFacts facts;
    return CurrentFacts(facts) && facts.elevated && !TokenLimited();
}

DWORD SpawnProcess(const std::string& program, const std::vector<std::string>& argv, const std::string& directory,
                   const std::vector<std::string>* environment, int stdinFd, int stdoutFd, int stderrFd, pid_t& pid,
                   bool limitedToken)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int fds[3] = {stdinFd, stdoutFd, stderrFd};
    for (int k = 0; k < 3; ++k) {
        if (fds[k] < 0)
            posix_spawn_file_actions_addopen(&actions, k, "/dev/null", k == 0 ? O_RDONLY : O_WRONLY, 0);
        else if (fds[k] != k)
            posix_spawn_file_actions_adddup2(&actions, fds[k], k);
    }
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // The child starts with default signal dispositions and nothing blocked, whatever the parent did.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Each child leads a process group of its own: its children stay in it, which is how a process
    // snapshot still names their creator after the kernel has handed them to a reaper.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The child carries its creator's id in a hidden variable (Windows hides those whose name starts
    // with "="): a process snapshot names the creator after it has ended, as Windows does.
    const std::string creator = std::string(kCreatorVariable) + std::to_string(getpid());
    std::vector<char*> env;
    if (environment) {
        for (const std::string& entry : *environment)
            env.push_back(const_cast<char*>(entry.c_str()));
    } else {
        for (char** entry = environ; *entry; ++entry)
            env.push_back(*entry);
    }
    // The token is the process's, not part of an environment block the caller may hand over.
    static const std::string limited = std::string(kTokenVariable) + "limited";
    const bool childLimited = limitedToken || TokenLimited();
    env.erase(std::remove_if(env.begin(), env.end(),
                             [](const char* entry) {
                                 return std::strncmp(entry, kCreatorVariable, std::strlen(kCreatorVariable)) == 0 ||
                                        std::strncmp(entry, kTokenVariable, std::strlen(kTokenVariable)) == 0;
                             }),
              env.end());
    env.push_back(const_cast<char*>(creator.c_str()));
    if (childLimited)
        env.push_back(const_cast<char*>(limited.c_str()));
    env.push_back(nullptr);
    const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? ERROR_SUCCESS : StatusOfErrno(error);
}

} // namespace WinShim

using WinShim::KernelObject;

BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES attributes, DWORD)
{
    if (!readPipe || !writePipe) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return FALSE;
    }
    const bool inherit = attributes && attributes->bInheritHandle;
    auto reader = std::make_shared<KernelObject>(KernelObject::Kind::Pipe);
    reader->fd = fds[0];
    reader->inherit = inherit;
    auto writer = std::make_shared<KernelObject>(KernelObject::Kind::Pipe);
    writer->fd = fds[1];
    writer->inherit = inherit;
    *readPipe = WinShim::AddHandle(reader);
    *writePipe = WinShim::AddHandle(writer);
    return TRUE;
}

// The process's own standard streams, made handles once: closing one closes the stream, and the same
// (then invalid) handle keeps being returned, as on Windows.
HANDLE GetStdHandle(DWORD stdHandle)
{
    int fd = -1;
    switch (stdHandle) {
    case STD_INPUT_HANDLE:
        fd = 0;
        break;
    case STD_OUTPUT_HANDLE:
        fd = 1;
        break;
    case STD_ERROR_HANDLE:
        fd = 2;
        break;
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    static std::mutex streamsMutex;
    static HANDLE streams[3] = {};
    std::lock_guard<std::mutex> lock(streamsMutex);
    if (!streams[fd] && fcntl(fd, F_GETFD) != -1) {
        auto stream = std::make_shared<KernelObject>(KernelObject::Kind::Pipe);
        stream->fd = fd;
        streams[fd] = WinShim::AddHandle(stream);
    }
    // A process started without the stream has no handle for it.
    return streams[fd];
}

BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags)
{
    std::shared_ptr<KernelObject> object = WinShim::FindHandle(handle);
    if (!object)
        return FALSE;
    if (mask & HANDLE_FLAG_INHERIT)
        object->inherit = (flags & HANDLE_FLAG_INHERIT) != 0;
    return TRUE;
}

// The pipe behind a handle, or nothing with ERROR_INVALID_HANDLE set.
static std::shared_ptr<KernelObject> PipeOf(HANDLE handle)
{
    std::shared_ptr<KernelObject> object = WinShim::FindHandle(handle);
    if (!object || (object->kind != KernelObject::Kind::Pipe && object->kind != KernelObject::Kind::File)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED)
{
    if (read)
        *read = 0;
    std::shared_ptr<KernelObject> object = PipeOf(file);
    if (!object)
        return FALSE;
    ssize_t count = 0;
    do {
        count = ::read(object->fd, buffer, toRead);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An anonymous pipe whose writers have all closed reports a broken pipe, not an empty read.
    if (count == 0 && toRead > 0) {
        SetLastError(ERROR_BROKEN_PIPE);
        return FALSE;
    }
    if (read)
        *read = static_cast<DWORD>(count);
    return TRUE;
}

// Returns at once, taking nothing out of the pipe. An anonymous pipe whose writers have all closed and
// that holds nothing more fails with ERROR_BROKEN_PIPE, as ReadFile would.
BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, LPDWORD totalBytesAvailable,
                   LPDWORD bytesLeftThisMessage)
{
    if (bytesRead)
        *bytesRead = 0;
    if (totalBytesAvailable)
        *totalBytesAvailable = 0;
    if (bytesLeftThisMessage)
        *bytesLeftThisMessage = 0; // byte pipes have no messages
    std::shared_ptr<KernelObject> object = PipeOf(pipe);
    if (!object)
        return FALSE;
    int available = 0;
    if (ioctl(object->fd, FIONREAD, &available) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (available == 0) {
        pollfd watch{object->fd, POLLIN, 0};
        if (poll(&watch, 1, 0) == 1 && (watch.revents & POLLHUP) != 0) {
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
    }
    if (buffer && bufferSize > 0 && available > 0) {
        // A copy of the pipe's first bytes through a second pipe (tee), which leaves them in place.
        int copy[2];
        if (pipe2(copy, O_CLOEXEC | O_NONBLOCK) != 0) {
            SetLastError(ERROR_TOO_MANY_OPEN_FILES);
            return FALSE;
        }
        const ssize_t copied = tee(object->fd, copy[1], std::min<size_t>(bufferSize, static_cast<size_t>(available)),
                                   SPLICE_F_NONBLOCK);
        const ssize_t taken = copied > 0 ? ::read(copy[0], buffer, static_cast<size_t>(copied)) : 0;
        ::close(copy[0]);
        ::close(copy[1]);
        if (bytesRead && taken > 0)
            *bytesRead = static_cast<DWORD>(taken);
    }
    if (totalBytesAvailable)
        *totalBytesAvailable = static_cast<DWORD>(available);
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED)
{
    if (written)
        *written = 0;
    std::shared_ptr<KernelObject> object = PipeOf(file);
    if (!object)
        return FALSE;
    size_t done = 0;
    while (done < toWrite) {
        const ssize_t count = ::write(object->fd, static_cast<const char*>(buffer) + done, toWrite - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            SetLastError(errno == EPIPE ? ERROR_NO_DATA : ERROR_INVALID_HANDLE);
            return FALSE;
        }
        done += static_cast<size_t>(count);
    }
    if (written)
        *written = static_cast<DWORD>(done);
    return TRUE;
}

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                    LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation)
{
    const std::string application = applicationName ? WinShim::AnsiToUtf8(applicationName) : "";
    const std::string line = commandLine ? WinShim::AnsiToUtf8(commandLine) : "";
    const std::string directory = currentDirectory ? WinShim::AnsiToUtf8(currentDirectory) : "";
    return WinShim::Create(applicationName ? &application : nullptr, commandLine ? &line : nullptr, inheritHandles,
                           creationFlags, environment, currentDirectory ? &directory : nullptr,
                           startupInfo ? startupInfo->dwFlags : 0, startupInfo ? startupInfo->hStdInput : nullptr,
                           startupInfo ? startupInfo->hStdOutput : nullptr,
                           startupInfo ? startupInfo->hStdError : nullptr, processInformation);
}

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                    LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation)
{
    const std::string application = applicationName ? WinShim::Narrow(applicationName) : "";
    const std::string line = commandLine ? WinShim::Narrow(commandLine) : "";
    const std::string directory = currentDirectory ? WinShim::Narrow(currentDirectory) : "";
    return WinShim::Create(applicationName ? &application : nullptr, commandLine ? &line : nullptr, inheritHandles,
                           creationFlags, environment, currentDirectory ? &directory : nullptr,
                           startupInfo ? startupInfo->dwFlags : 0, startupInfo ? startupInfo->hStdInput : nullptr,
                           startupInfo ? startupInfo->hStdOutput : nullptr,
                           startupInfo ? startupInfo->hStdError : nullptr, processInformation);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    std::shared_ptr<KernelObject> object = WinShim::FindHandle(handle);
    if (!object || !object->child) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    WinShim::ChildProcess& child = *object->child;
    int pidfd = -1;
    {
        std::lock_guard<std::mutex> lock(child.mutex);
        WinShim::Reap(child, false);
        if (child.reaped || milliseconds == 0)
            return child.reaped ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        pidfd = static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0));
    }
    // The wait holds no lock: another thread may ask for the exit code or end the process meanwhile,
    // as on Windows. A pidfd becomes readable when the child ends, whoever collects it.
    if (pidfd >= 0) {
        pollfd entry{pidfd, POLLIN, 0};
        const int timeout =
            milliseconds == INFINITE ? -1 : (milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds));
        while (poll(&entry, 1, timeout) < 0 && errno == EINTR) {
        }
        close(pidfd);
    } else {
        for (DWORD waited = 0; milliseconds == INFINITE || waited < milliseconds; waited += 5) {
            usleep(5000);
            std::lock_guard<std::mutex> lock(child.mutex);
            WinShim::Reap(child, false);
            if (child.reaped)
                break;
        }
    }
    std::lock_guard<std::mutex> lock(child.mutex);
    WinShim::Reap(child, false);
    return child.reaped ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    std::shared_ptr<KernelObject> object = WinShim::FindHandle(process);
    if (!object || object->kind != KernelObject::Kind::Process || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(object->child->mutex);
    WinShim::Reap(*object->child, false);
    *exitCode = object->child->reaped ? object->child->exitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode)
{
    std::shared_ptr<KernelObject> object = WinShim::FindHandle(process);
    if (!object || object->kind != KernelObject::Kind::Process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(object->child->mutex);
    if (object->child->reaped) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    kill(object->child->pid, SIGKILL);
    WinShim::Reap(*object->child, true);
    object->child->exitCode = exitCode;
    return TRUE;
}

DWORD GetProcessId(HANDLE process)
{
    std::shared_ptr<KernelObject> object = WinShim::FindHandle(process);
    return object && object->child ? static_cast<DWORD>(object->child->pid) : 0;
}
