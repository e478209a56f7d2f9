#pragma once

namespace Veridock::Resources {

// Registers the compiled-in bundle; a static library's resources are dropped by the linker
// unless something calls this.
void Init();

} // namespace Veridock::Resources
