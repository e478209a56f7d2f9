#pragma once
// What a set-up leaves on a machine that the user relies on, as one text that two runs (the
// wizard's and an unattended one, each on a machine of its own) can be compared by.

#include <filesystem>
#include <string>

namespace Veridock::Test {

// The Uninstall entries (name, version, location), the CSP's parameter, the plug-in's trusted
// sites and the names of the machine's root certificates (their thumbprints differ from rig to
// rig: each makes its own demo authority).
std::string MachineState(const std::filesystem::path& machine);

} // namespace Veridock::Test
