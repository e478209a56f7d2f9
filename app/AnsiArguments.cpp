#include "AnsiArguments.h"

#include <windows.h>

#include <shellapi.h>

#include <vector>

namespace Veridock::App {

int CallWithAnsiArguments(const wchar_t* commandLine, EntryFunction entry)
{
    int argc = 0;
    LPWSTR* wideArgs = CommandLineToArgvW(commandLine, &argc);
    if (!wideArgs)
        return -1;
    std::vector<std::vector<char>> converted(static_cast<size_t>(argc));
    std::vector<char*> argv(static_cast<size_t>(argc) + 1, nullptr);
    for (int i = 0; i < argc; ++i) {
        const int size = WideCharToMultiByte(CP_ACP, 0, wideArgs[i], -1, nullptr, 0, nullptr, nullptr);
        converted[i].assign(size > 0 ? static_cast<size_t>(size) : 1, '\0');
        if (size > 0)
            WideCharToMultiByte(CP_ACP, 0, wideArgs[i], -1, converted[i].data(), size, nullptr, nullptr);
        argv[i] = converted[i].data();
    }
    LocalFree(wideArgs);
    return entry(argc, argv.data());
}

} // namespace Veridock::App
