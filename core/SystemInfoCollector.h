#pragma once

#include "core/CoreTypes.h"

#include <filesystem>
#include <string>

namespace Veridock::Core {

// Facts about the machine and this run.
class SystemInfoCollector
{
public:
    virtual ~SystemInfoCollector() = default;
    virtual DateTime CurrentDateTime() = 0;
    virtual std::string NewGuid() = 0;
    virtual std::string Fingerprint() = 0;
    virtual std::filesystem::path AppDataFolder() = 0;
    virtual std::string OsName() = 0;
    virtual std::string UserName() = 0;
    virtual bool IsElevated() = 0;
    virtual bool RunElevated(const std::string& arguments) = 0;
};

} // namespace Veridock::Core
