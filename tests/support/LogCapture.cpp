#include "support/LogCapture.h"

#include "support/LogFile.h"

#include "core/GlobalSettings.h"
#include "core/Log.h"

#include <stdexcept>

namespace Veridock::Test {

LogCapture::LogCapture()
{
    Core::GlobalSettings::Instance().dataFolder() = dir_.path();
    if (!Core::OpenLogFile())
        throw std::runtime_error("cannot open the log file");
}

std::vector<std::string> LogCapture::Lines() const
{
    return ReadLines(Core::LogFilePath());
}

std::vector<std::string> LogCapture::Records(const std::string& level) const
{
    std::vector<std::string> records;
    for (const std::string& line : Lines()) {
        if (RecordLevel(line) == level)
            records.push_back(RecordText(line));
    }
    return records;
}

std::vector<std::string> LogCapture::NewLines()
{
    std::vector<std::string> all = Lines();
    std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
    seen_ = all.size();
    return fresh;
}

std::vector<std::string> LogCapture::NewRecords(const std::string& level)
{
    std::vector<std::string> records;
    for (const std::string& line : NewLines()) {
        if (RecordLevel(line) == level)
            records.push_back(RecordText(line));
    }
    return records;
}

} // namespace Veridock::Test
