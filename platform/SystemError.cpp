#include "platform/SystemError.h"

#include <windows.h>

#include <string>

namespace Veridock::Platform {

#ifdef _WIN32

const std::error_category& SystemCategory()
{
    return std::system_category();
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
        return text;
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
