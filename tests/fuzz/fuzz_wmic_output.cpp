// libFuzzer target: any bytes as what the WMI tool printed; the first line is the column asked for.
#include "platform/Fingerprint.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t end = input.find('\n');
    const std::string header = end == std::string::npos ? input : input.substr(0, end);
    const std::string output = end == std::string::npos ? std::string() : input.substr(end + 1);
    const std::string value = Veridock::Platform::WmicColumnValue(output, header);
    // The value is made of the output's own characters, blanks left out.
    if (value.size() > output.size() || value.find_first_of(" \t\r\n") != std::string::npos)
        std::abort();
    (void)Veridock::Platform::FingerprintOf(value).size();
    return 0;
}
