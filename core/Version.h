#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace Veridock::Core {

// Reads a dotted version text as numbers; unreadable pieces are dropped with a WARN record.
std::vector<uint32_t> ToNumbers(std::string_view text, char separator);

} // namespace Veridock::Core
