#include "support/TempDir.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Veridock::Test {

// A random name made with create_directory rather than mkdtemp: the Windows build has no mkdtemp.
TempDir::TempDir()
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = std::to_string(random() % 1000000000000ULL);
        const std::filesystem::path candidate = base / ("veridock-test-" + suffix);
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
            path_ = candidate;
            return;
        }
        if (ec)
            throw std::system_error(ec, "cannot make a temporary folder under " + base.string());
    }
    throw std::runtime_error("no free temporary folder name under " + base.string());
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace Veridock::Test
