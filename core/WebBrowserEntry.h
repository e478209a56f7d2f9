#pragma once

#include "core/CoreTypes.h"

#include <memory>
#include <string>

namespace Veridock::Core {

class Package;

// One browser that the configuration allows, with what it takes to get it.
struct WebBrowserEntry
{
    WebBrowserType type = WebBrowserType::None;
    std::string name;
    std::string minimumRequiredVersion;
    std::string directDownloadUrl;
    bool mandatoryDelivery = false;
    std::shared_ptr<Package> installPackage; // may be empty
};

} // namespace Veridock::Core
