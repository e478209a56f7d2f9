#pragma once

#include <filesystem>
#include <string>

namespace Veridock::Platform {

// The run's own folder for what it downloads and then runs or trusts (installers, root
// certificates, the CSP distribution, the verifier): ProgramData\Veridock\Staging\<runGuid>, made
// for this run with an access list of its own (SYSTEM and Administrators full control, nobody else
// any right), never one that already exists, and never through a reparse point. A same-user process
// that is not elevated can then neither swap a file between its hash and its start nor plant one.
// Empty after an ERROR record when no such folder can be had.
std::filesystem::path CreateStagingFolder(const std::string& runGuid);

// Removes the run's folder and everything in it; false after an ERROR record.
bool RemoveStagingFolder(const std::filesystem::path& folder);

} // namespace Veridock::Platform
