// The Windows GUI entry point: hands the command line to main in the ANSI code page.
#include <windows.h>

#include <shellapi.h>

#include <vector>

int main(int argc, char** argv);

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    LPWSTR* wideArgs = CommandLineToArgvW(GetCommandLineW(), &argc);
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
    return main(argc, argv.data());
}
