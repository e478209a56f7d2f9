#pragma once

#include "core/TaskWorker.h"

#include <filesystem>
#include <memory>
#include <string>

namespace Veridock::Core {

class WebBrowser;

// Process-wide settings. Written on the user-interface thread before the worker reads them.
class GlobalSettings
{
public:
    static GlobalSettings& Instance();

    bool& isAdmin() { return isAdmin_; }
    std::string& guid() { return guid_; }
    std::string& fingerprint() { return fingerprint_; }
    std::filesystem::path& dataFolder() { return dataFolder_; }
    std::filesystem::path& downloadsFolder() { return downloadsFolder_; }
    TaskWorker* worker() { return worker_.get(); }
    std::string& configurationUrl() { return configurationUrl_; }
    std::string& logUrl() { return logUrl_; }
    std::shared_ptr<WebBrowser>& defaultBrowser() { return defaultBrowser_; }

private:
    GlobalSettings();
    ~GlobalSettings();

    bool isAdmin_ = false;
    std::string guid_;
    std::string fingerprint_;
    std::filesystem::path dataFolder_;
    std::filesystem::path downloadsFolder_;
    std::unique_ptr<TaskWorker> worker_;
    std::string configurationUrl_;
    std::string logUrl_;
    std::shared_ptr<WebBrowser> defaultBrowser_;
};

} // namespace Veridock::Core
