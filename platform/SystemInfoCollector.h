#pragma once

#include "core/SystemInfoCollector.h"

#include <string>

namespace Veridock::Platform {

// Facts about the machine and this run from the Windows API; keeps no state between calls.
class SystemInfoCollector : public Core::SystemInfoCollector
{
public:
    Core::DateTime CurrentDateTime() override;
    std::string NewGuid() override;
    std::string Fingerprint() override;
    std::filesystem::path AppDataFolder() override;
    std::string OsName() override;
    std::string UserName() override;
    bool IsElevated() override;
    bool RunElevated(const std::string& arguments) override;

    // How long a run of the WMI tool may take before it is ended and its value left empty.
    static constexpr unsigned long wmicAnswerLimit = 5000;

    // Runs a program hidden and returns what it wrote to its standard output and error; empty, with an
    // ERROR record, when it has not ended within `limit` milliseconds.
    std::string RunCaptured(const std::wstring& program, const std::string& arguments,
                            unsigned long limit = wmicAnswerLimit);
    std::string WmicValue(const std::string& arguments, const std::string& header);
};

} // namespace Veridock::Platform
