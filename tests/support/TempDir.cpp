#include "support/TempDir.h"

#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace Veridock::Test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "veridock-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace Veridock::Test
