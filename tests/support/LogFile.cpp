#include "support/LogFile.h"

#include <fstream>

namespace Veridock::Test {

std::vector<std::string> ReadLines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::ifstream stream(file);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

namespace {

// Position just after "] [" that opens the level field.
size_t LevelStart(const std::string& line)
{
    const size_t at = line.find("] [");
    return at == std::string::npos ? std::string::npos : at + 3;
}

} // namespace

std::string RecordLevel(const std::string& line)
{
    const size_t start = LevelStart(line);
    if (start == std::string::npos)
        return {};
    const size_t end = line.find(']', start);
    return end == std::string::npos ? std::string() : line.substr(start, end - start);
}

std::string RecordText(const std::string& line)
{
    const size_t start = LevelStart(line);
    if (start == std::string::npos)
        return {};
    const size_t end = line.find("] ", start);
    return end == std::string::npos ? std::string() : line.substr(end + 2);
}

size_t CountRecords(const std::vector<std::string>& lines, const std::string& level, const std::string& text)
{
    size_t count = 0;
    for (const std::string& line : lines) {
        if (RecordLevel(line) == level && RecordText(line) == text)
            ++count;
    }
    return count;
}

} // namespace Veridock::Test
