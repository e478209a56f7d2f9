#include "FuzzFile.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace Veridock::Fuzz {

const std::string& InputFile(const char* suffix)
{
    static std::map<std::string, std::string> files;
    auto& path = files[suffix];
    if (path.empty()) {
        std::string pattern = "/tmp/veridock-fuzz-XXXXXX" + std::string(suffix);
        const int fd = mkstemps(pattern.data(), static_cast<int>(std::string(suffix).size()));
        if (fd < 0)
            std::abort();
        close(fd);
        path = pattern;
    }
    return path;
}

void WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

const std::string& WorkFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/veridock-fuzz-work-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        return std::string(pattern);
    }();
    return folder;
}

} // namespace Veridock::Fuzz
