#include "KeyContainers.h"

namespace WinShim {

namespace {

bool PlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

std::filesystem::path KeyContainerFolder(const std::filesystem::path& machine)
{
    return machine / "keys";
}

std::filesystem::path KeyContainerFile(const std::filesystem::path& machine, const std::string& container)
{
    if (!PlainName(container) || container.find('\\') != std::string::npos)
        return {};
    return KeyContainerFolder(machine) / (container + ".pem");
}

std::filesystem::path SmartCardFolder(const std::filesystem::path& machine, const std::string& reader)
{
    if (!PlainName(reader))
        return {};
    return machine / "smartcards" / reader;
}

} // namespace WinShim
