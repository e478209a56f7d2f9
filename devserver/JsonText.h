#pragma once

#include <string>
#include <vector>

namespace Veridock::DevServer {

// A JSON string literal of UTF-8 text.
std::string JsonString(const std::string& text);
std::string JsonArray(const std::vector<std::string>& texts);

} // namespace Veridock::DevServer
