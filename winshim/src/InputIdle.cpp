// WaitForInputIdle. Every program on the emulated machine is a console program without a message
// queue, and for such a process Windows returns at once with WAIT_FAILED.
#include "Internal.h"

DWORD WaitForInputIdle(HANDLE process, DWORD)
{
    std::shared_ptr<WinShim::KernelObject> object = WinShim::FindHandle(process);
    if (!object || object->kind != WinShim::KernelObject::Kind::Process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return WAIT_FAILED;
}
