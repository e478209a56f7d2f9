#include "Internal.h"

#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace WinShim {

namespace {

std::mutex tableMutex;
std::map<HANDLE, std::shared_ptr<KernelObject>>& Table()
{
    static auto* table = new std::map<HANDLE, std::shared_ptr<KernelObject>>();
    return *table;
}

} // namespace

ChildProcess::~ChildProcess()
{
    // Nobody waits for this child any more: let a thread collect it so it leaves no zombie.
    if (!reaped && pid > 0) {
        const pid_t orphan = pid;
        std::thread([orphan] {
            int status = 0;
            while (waitpid(orphan, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
}

KernelObject::~KernelObject()
{
    if (fd >= 0)
        close(fd);
}

HANDLE AddHandle(std::shared_ptr<KernelObject> object)
{
    HANDLE handle = object.get();
    std::lock_guard<std::mutex> lock(tableMutex);
    Table()[handle] = std::move(object);
    return handle;
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = Table().find(handle);
    if (it == Table().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = Table().find(handle);
    if (it == Table().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::shared_ptr<KernelObject> object = std::move(it->second);
    Table().erase(it);
    return object;
}

void Reap(ChildProcess& child, bool blocking)
{
    if (child.reaped)
        return;
    int status = 0;
    pid_t result = 0;
    do {
        result = waitpid(child.pid, &status, blocking ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == child.pid) {
        child.reaped = true;
        // A child ended by a signal reports 128 + the signal, as shells do.
        child.exitCode =
            WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : static_cast<DWORD>(128 + WTERMSIG(status));
    } else if (result < 0) {
        child.reaped = true;
        child.exitCode = 1;
    }
}

} // namespace WinShim

BOOL CloseHandle(HANDLE handle)
{
    return WinShim::RemoveHandle(handle) ? TRUE : FALSE;
}
