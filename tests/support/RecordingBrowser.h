#pragma once

#include "core/WebBrowser.h"

#include <string>
#include <vector>

namespace Veridock::Test {

// A browser that keeps what it was asked to open and answers as the test says.
class RecordingBrowser final : public Core::WebBrowser
{
public:
    std::vector<Core::WebBrowserType> Installed() override { return {}; }
    Core::WebBrowserType Default() override { return Core::WebBrowserType::None; }
    bool InitByName(const std::string&) override { return false; }
    bool Init(int) override { return true; }
    std::vector<uint32_t> Version() override { return {}; }
    bool Open(const std::string& parameters) override
    {
        opened.push_back(parameters);
        return starts;
    }
    void CreateShortcut(const std::string&, const std::string&, const std::string&) override {}

    bool starts = true;
    std::vector<std::string> opened;
};

} // namespace Veridock::Test
