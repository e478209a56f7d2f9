// libFuzzer target: any bytes as the CSP vendor's reply headers, one "name: value" per line.
#include "qdependent/CspReplyRules.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, std::string>> headers;
    bool numbered = false;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ')
                ++value;
            headers.emplace_back(line.substr(0, colon), line.substr(value));
            numbered = numbered || Veridock::QDependent::UpperAscii(headers.back().first) == "DISTRIBUTION-NUMBER";
        }
        start = end + 1;
    }
    const auto read = Veridock::QDependent::ReadCspReplyHeaders(headers);
    if (!numbered && read.distributionNumber != 0)
        std::abort(); // a number from no header
    return 0;
}
