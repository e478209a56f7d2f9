#include "Internal.h"

#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace WinShim {

std::vector<std::wstring> SplitCommandLine(std::wstring_view line, bool shellRule)
{
    std::vector<std::wstring> args;
    size_t i = 0;
    const size_t n = line.size();
    // The program name: no escapes, quotes only group.
    std::wstring program;
    if (i < n && line[i] == L'"') {
        ++i;
        while (i < n && line[i] != L'"')
            program += line[i++];
        if (i < n)
            ++i;
    } else {
        while (i < n && line[i] != L' ' && line[i] != L'\t')
            program += line[i++];
    }
    args.push_back(program);
    while (true) {
        while (i < n && (line[i] == L' ' || line[i] == L'\t'))
            ++i;
        if (i >= n)
            break;
        std::wstring arg;
        bool quoted = false;
        while (i < n && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
            size_t slashes = 0;
            while (i < n && line[i] == L'\\') {
                ++slashes;
                ++i;
            }
            if (i < n && line[i] == L'"') {
                arg.append(slashes / 2, L'\\');
                if (slashes % 2 == 1) {
                    arg += L'"';
                    ++i;
                } else if (quoted && i + 1 < n && line[i + 1] == L'"') {
                    arg += L'"';
                    i += 2;
                    if (shellRule)
                        quoted = false;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.append(slashes, L'\\');
                if (i < n && (quoted || (line[i] != L' ' && line[i] != L'\t')))
                    arg += line[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

std::wstring Widen(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Narrow(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace WinShim

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argumentCount)
{
    if (!argumentCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::wstring> args;
    if (!commandLine || !*commandLine) {
        // An empty command line stands for the current program.
        wchar_t path[MAX_PATH * 4] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
        args.push_back(path);
    } else {
        args = WinShim::SplitCommandLine(commandLine, true);
    }
    // One block: the pointer array (with a closing null) followed by the texts.
    size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
    for (const std::wstring& arg : args)
        bytes += (arg.size() + 1) * sizeof(WCHAR);
    auto* block = static_cast<LPWSTR*>(std::malloc(bytes));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* text = reinterpret_cast<WCHAR*>(block + args.size() + 1);
    for (size_t k = 0; k < args.size(); ++k) {
        block[k] = text;
        std::memcpy(text, args[k].c_str(), (args[k].size() + 1) * sizeof(WCHAR));
        text += args[k].size() + 1;
    }
    block[args.size()] = nullptr;
    *argumentCount = static_cast<int>(args.size());
    return block;
}

HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}

// Rebuilt from the process's arguments, quoted so that CommandLineToArgvW gives them back.
LPWSTR GetCommandLineW()
{
    static std::wstring line = [] {
        std::ifstream stream("/proc/self/cmdline", std::ios::binary);
        std::string raw((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        std::wstring out;
        size_t start = 0;
        bool first = true;
        while (start < raw.size()) {
            size_t end = raw.find('\0', start);
            if (end == std::string::npos)
                end = raw.size();
            const std::wstring arg = WinShim::Widen(std::string_view(raw).substr(start, end - start));
            if (!first)
                out += L' ';
            if (first) {
                out += L'"' + arg + L'"';
            } else if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
                out += arg;
            } else {
                out += L'"';
                size_t slashes = 0;
                for (wchar_t c : arg) {
                    if (c == L'\\') {
                        ++slashes;
                        continue;
                    }
                    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
                    slashes = 0;
                    out += c;
                }
                out.append(slashes * 2, L'\\');
                out += L'"';
            }
            first = false;
            start = end + 1;
        }
        return out;
    }();
    return line.data();
}
