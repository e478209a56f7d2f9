#include "qdependent/CspReplyRules.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Veridock::QDependent {

std::optional<int> CspProgressPercent(int64_t received, int64_t total)
{
    if (total == 0)
        return std::nullopt;
    const double size = static_cast<double>(total < 0 ? UnknownCspSize : total);
    const long percent = std::lround(static_cast<double>(received) / (size / 100.0));
    return static_cast<int>(std::min(percent, 100L));
}

int32_t ReadDistributionNumber(const std::string& value)
{
    const char* problem = nullptr;
    try {
        return std::stoi(value);
    } catch (const std::invalid_argument&) {
        problem = "invalid stoi argument";
    } catch (const std::out_of_range&) {
        problem = "stoi argument out of range";
    }
    Core::Log("OnCSPDownloaded: DISTRIBUTION-NUMBER \"" + value + "\": " + problem + ", taken as 0",
              Core::LogLevel::Warn, true);
    return 0;
}

std::string UpperAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

CspReplyHeaders ReadCspReplyHeaders(const std::vector<std::pair<std::string, std::string>>& headers)
{
    CspReplyHeaders read;
    for (const auto& [rawName, value] : headers) {
        const std::string name = UpperAscii(rawName);
        if (name == "DISTRIBUTION-NUMBER")
            read.distributionNumber = ReadDistributionNumber(value);
        else if (name == "GOST")
            read.gostHash = value;
        else if (name == "VERSION")
            read.distributionVersion = value;
    }
    return read;
}

} // namespace Veridock::QDependent
