#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Veridock::Test {

std::vector<std::string> ReadLines(const std::filesystem::path& file);
// The record text of a local log line: what follows "] [LEVEL] ".
std::string RecordText(const std::string& line);
std::string RecordLevel(const std::string& line);
// Lines of the file whose record text equals text.
size_t CountRecords(const std::vector<std::string>& lines, const std::string& level, const std::string& text);

} // namespace Veridock::Test
