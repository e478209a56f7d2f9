#include "core/GlobalSettings.h"

#include "core/WebBrowser.h"

namespace Veridock::Core {

GlobalSettings& GlobalSettings::Instance()
{
    static GlobalSettings settings;
    return settings;
}

GlobalSettings::GlobalSettings() : worker_(std::make_unique<TaskWorker>()) {}

GlobalSettings::~GlobalSettings() = default;

} // namespace Veridock::Core
