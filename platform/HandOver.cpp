#include "platform/HandOver.h"

#include <windows.h>

namespace Veridock::Platform {

void AllowForegroundHandOver()
{
#ifdef _WIN32
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    // The emulated machine has no desktop whose foreground could be handed on.
}

} // namespace Veridock::Platform
