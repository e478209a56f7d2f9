#pragma once

#include <memory>

namespace Veridock::Core {

// One run of the program at a time on a computer, with its window or without: two runs would
// install into the same machine at once. The lock is held while the object lives, and the system
// lets go of it when the process ends, however it ends.
class RunLock
{
public:
    enum class State
    {
        Held,   // this process holds the lock
        Busy,   // another run holds it
        Failed, // the system would not say; the run goes on unguarded
    };
    virtual ~RunLock() = default;
};

} // namespace Veridock::Core
