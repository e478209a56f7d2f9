// libFuzzer target: any bytes as a Windows Installer package (damaged ones from the seed packages)
// read by the installer stand-in, with the cabinets it names taken out.
#include "FuzzFile.h"

#include "msi/PackageData.h"

#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& file = Veridock::Fuzz::InputFile(".msi");
    Veridock::Fuzz::WriteInput(file, data, size);
    WinShim::Msi::PackageData package;
    std::string error;
    const auto result = WinShim::Msi::ReadPackage(file, package, error);
    if (result != WinShim::Msi::ReadResult::Ok) {
        if (error.empty())
            std::abort(); // a refused package always says why
        return 0;
    }
    const std::filesystem::path folder = std::filesystem::path(Veridock::Fuzz::WorkFolder()) / "cabinet";
    for (const auto& media : package.media) {
        if (media.cabinet.empty())
            continue;
        std::filesystem::create_directories(folder);
        if (!WinShim::Msi::ExtractCabinet(file, media.cabinet, folder.string(), error) && error.empty())
            std::abort();
        std::filesystem::remove_all(folder);
    }
    return 0;
}
