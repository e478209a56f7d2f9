#include "qdependent/FrameStartup.h"

#include "qdependent/RemoteLogSender.h"
#include "qdependent/ResourceLoader.h"

#include "core/Endpoints.h"
#include "core/Factories.h"
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/SystemInfoCollector.h"

#include <array>
#include <memory>
#include <string>

namespace Veridock::QDependent {

namespace {

std::string Pair(const char* key, const std::string& value)
{
    return std::string(key) + ": \"" + value + "\"";
}

std::string ApplicationInformation()
{
    std::string record = Pair("App", "tavrel-installer") + " " + Pair("Version", "1.3.0");
    if (std::unique_ptr<Core::SystemInfoCollector> collector = Core::CreateSystemInfoCollector()) {
        record += " " + Pair("OSName", collector->OsName());
        record += " " + Pair("Username", collector->UserName());
    }
    record += " " + Pair("AdminPrivileges", Core::GlobalSettings::Instance().isAdmin() ? "true" : "false");
    return record;
}

} // namespace

void RunFrameStartup()
{
    Core::GlobalSettings& settings = Core::GlobalSettings::Instance();
    settings.configurationUrl() = Core::ConfigurationUrl();
    settings.logUrl() = Core::LogCollectorUrl();
    EnableRemoteLog(true);
    Core::Log(ApplicationInformation(), Core::LogLevel::Info, true);

    static const std::array<const char*, 8> fonts{
        ":/branch/fonts/ubuntu/Ubuntu-Bold.ttf",   ":/branch/fonts/ubuntu/Ubuntu-BoldItalic.ttf",
        ":/branch/fonts/ubuntu/Ubuntu-Italic.ttf", ":/branch/fonts/ubuntu/Ubuntu-Light.ttf",
        ":/branch/fonts/ubuntu/Ubuntu-LightItalic.ttf", ":/branch/fonts/ubuntu/Ubuntu-Medium.ttf",
        ":/branch/fonts/ubuntu/Ubuntu-MediumItalic.ttf", ":/branch/fonts/ubuntu/Ubuntu-Regular.ttf"};
    for (const char* font : fonts)
        ResourceLoader::LoadFont(QString::fromLatin1(font));
}

} // namespace Veridock::QDependent
