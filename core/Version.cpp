#include "core/Version.h"

#include "core/Log.h"

#include <stdexcept>
#include <string>

namespace Veridock::Core {

std::vector<uint32_t> ToNumbers(std::string_view text, char separator)
{
    std::vector<uint32_t> numbers;
    numbers.reserve(8);
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find(separator, begin);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string piece(text.substr(begin, end - begin));
        try {
            numbers.push_back(static_cast<uint32_t>(std::stoi(piece)));
        } catch (const std::invalid_argument&) {
            Log("Veridock::Core::ToNumbers: invalid stoi argument", LogLevel::Warn, true);
        } catch (const std::out_of_range&) {
            Log("Veridock::Core::ToNumbers: stoi argument out of range", LogLevel::Warn, true);
        }
        begin = end + 1;
    }
    return numbers;
}

} // namespace Veridock::Core
