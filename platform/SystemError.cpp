#include "platform/SystemError.h"

#include "core/Log.h"
#include "core/TextEncoding.h"

#include <windows.h>

#include <string>

namespace Veridock::Platform {

void LogLibraryError(const char* context, const std::error_code& code)
{
    Core::Log(std::string(context) + ": " + Core::AnsiToUtf8(code.message()), Core::LogLevel::Error, true);
}

#ifdef _WIN32

namespace {

// The C++ library's system category asks FormatMessageA, whose text is in the ANSI code page (1251
// on a Russian Windows); the log is UTF-8, so the text is taken wide and converted.
class WindowsCategory : public std::error_category
{
public:
    const char* name() const noexcept override { return "system"; }

    std::string message(int code) const override
    {
        wchar_t buffer[1024] = {};
        const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                            static_cast<DWORD>(code), 0, buffer, 1024, nullptr);
        if (length == 0)
            return "unknown error";
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr, nullptr);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        return text;
    }
};

} // namespace

const std::error_category& SystemCategory()
{
    static const WindowsCategory category;
    return category;
}

#else

namespace {

class WindowsCategory : public std::error_category
{
public:
    const char* name() const noexcept override { return "system"; }

    std::string message(int code) const override
    {
        char buffer[1024] = {};
        const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                            static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
        if (length == 0)
            return "unknown error";
        std::string text(buffer, length);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        // The machine's texts come in its ANSI code page; records are UTF-8.
        return Core::AnsiToUtf8(text);
    }
};

} // namespace

const std::error_category& SystemCategory()
{
    static const WindowsCategory category;
    return category;
}

#endif

} // namespace Veridock::Platform
