// libFuzzer target: any bytes as the downloaded configuration file.
#include "core/TextEncoding.h"
#include "qdependent/Json.h"
#include "support/TestPackage.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// One file per process, rewritten for every input: CreateCfg reads from a path.
const std::string& InputFile()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/veridock-fuzz-cfg-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(pattern);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(InputFile().c_str(), "wb");
    if (!file)
        std::abort();
    if (size && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    // The first byte also decides after how many packages the maker gives nothing.
    const int limit = size ? data[0] % 8 : 0;
    int made = 0;
    auto maker = [&]() -> std::unique_ptr<Veridock::Core::Package> {
        return limit == 0 || ++made <= limit ? Veridock::Test::TestPackage::Make() : nullptr;
    };
    auto configuration = Veridock::QDependent::Json::CreateCfg(Veridock::Core::PathToWide(InputFile()), maker);
    if (configuration) {
        // Walk what was built so that a broken list shows up under the sanitizers.
        for (int kit = -1; kit <= 10; ++kit) {
            for (const auto& package : configuration->PackagesOfKit(kit))
                (void)package->LogName().size();
        }
    }
    return 0;
}
