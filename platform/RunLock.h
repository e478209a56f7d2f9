#pragma once

#include "core/RunLock.h"

#include <memory>

namespace Veridock::Platform {

// The single-run lock of this computer: the lock, or nothing when state is Busy or Failed.
std::unique_ptr<Core::RunLock> AcquireRunLock(Core::RunLock::State& state);

} // namespace Veridock::Platform
