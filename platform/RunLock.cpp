#include "platform/RunLock.h"

#include "platform/SystemError.h"

#include "core/Log.h"

#include <windows.h>

namespace Veridock::Platform {

namespace {

// Global: the runs of every session set up the same machine. Creating a global object takes
// SeCreateGlobalPrivilege, which the elevated process that the manifest asks for has.
const wchar_t* const MutexName = L"Global\\Veridock.Run";

class MutexLock : public Core::RunLock
{
public:
    explicit MutexLock(HANDLE mutex) : mutex(mutex) {}
    ~MutexLock() override { CloseHandle(mutex); }

private:
    HANDLE mutex;
};

} // namespace

std::unique_ptr<Core::RunLock> AcquireRunLock(Core::RunLock::State& state)
{
    using Core::RunLock;
    using namespace Core;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName);
    const DWORD error = GetLastError();
    if (mutex && error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        state = RunLock::State::Busy;
        return nullptr;
    }
    if (!mutex) {
        // A name another account made and that ours may not open is held all the same.
        state = error == ERROR_ACCESS_DENIED ? RunLock::State::Busy : RunLock::State::Failed;
        if (state == RunLock::State::Failed)
            LogSystemError("AcquireRunLock: CreateMutexW", SystemError(static_cast<long>(error)));
        return nullptr;
    }
    state = RunLock::State::Held;
    return std::make_unique<MutexLock>(mutex);
}

} // namespace Veridock::Platform
