#pragma once

#include <filesystem>
#include <string>

namespace Veridock::Platform {

// Runs the vendor's hash tool hidden on the file with the algorithm and returns the first line of
// one read of its output (at most 4096 bytes, up to the first zero byte), or empty. A tool that cannot
// be started is logged with the Windows error under the CSP check's context.
std::string CspToolHash(const std::filesystem::path& tool, const std::filesystem::path& file,
                        const std::string& algorithm);

} // namespace Veridock::Platform
