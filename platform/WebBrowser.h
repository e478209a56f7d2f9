#pragma once

#include "core/WebBrowser.h"

#include <string>

namespace Veridock::Platform {

// The browser kind a registry name stands for: a client key name or a URL ProgId.
Core::WebBrowserType BrowserTypeOfName(const std::string& name);

// The program command registered for a browser kind, as stored (mostly a quoted path); empty
// when no client of that kind is registered or its command cannot be read.
std::wstring FindBin(Core::WebBrowserType type);

// A browser found through its Start-menu Internet client registration.
class WebBrowser : public Core::WebBrowser
{
public:
    std::vector<Core::WebBrowserType> Installed() override;
    Core::WebBrowserType Default() override;
    bool InitByName(const std::string& displayName) override;
    bool Init(int type) override;
    std::vector<uint32_t> Version() override;
    bool Open(const std::string& parameters) override;
    void CreateShortcut(const std::string& arguments, const std::string& shortcutName,
                        const std::string& iconPath) override;

    Core::WebBrowserType Type() const { return type_; }
    const std::string& DisplayName() const { return displayName_; }
    const std::wstring& ProgramCommand() const { return programCommand_; }

private:
    Core::WebBrowserType type_ = Core::WebBrowserType::None;
    std::string displayName_;
    std::wstring programCommand_;
};

} // namespace Veridock::Platform
