// libFuzzer target: any bytes as a Windows command line, read as UTF-16 code units by the
// argument splitter, and as narrow text by the installer's NAME=value property reader.
#include "msi/Format.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::wstring line;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const wchar_t unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            break;
        line.push_back(unit);
    }
    int count = -1;
    LPWSTR* arguments = CommandLineToArgvW(line.c_str(), &count);
    if (!arguments || count < 1)
        std::abort(); // a line of any text has at least the program's name
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += std::wcslen(arguments[i]);
    if (!line.empty() && total > line.size())
        std::abort(); // the arguments are taken out of the line, never more than it holds
    if (arguments[count] != nullptr)
        std::abort();
    LocalFree(arguments);

    std::map<std::string, std::string> properties;
    WinShim::Msi::ParseCommandLine(std::string(reinterpret_cast<const char*>(data), size), properties);
    return 0;
}
