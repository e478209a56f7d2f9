#pragma once

#include "core/CoreTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Veridock::Core {

// One installed web browser, or the system's default one.
class WebBrowser
{
public:
    virtual ~WebBrowser() = default;
    virtual std::vector<WebBrowserType> Installed() = 0;
    virtual WebBrowserType Default() = 0;
    virtual bool InitByName(const std::string& displayName) = 0;
    // -1 means the system's default browser.
    virtual bool Init(int type) = 0;
    virtual std::vector<uint32_t> Version() = 0;
    virtual bool Open(const std::string& parameters) = 0;
    // Failures are raised as std::system_error.
    virtual void CreateShortcut(const std::string& arguments, const std::string& shortcutName,
                                const std::string& iconPath) = 0;
};

} // namespace Veridock::Core
