#include "platform/Package.h"

#include "platform/FindSysPath.h"
#include "platform/RegistryLookups.h"
#include "platform/SystemPath.h"

#include "core/Log.h"
#include "core/TextEncoding.h"
#include "core/Version.h"
#include "crypto/Factories.h"
#include "crypto/SystemManager.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

namespace Veridock::Platform {

namespace {

const char* const CryptoProProvider = "Crypto-Pro GOST R 34.10-2012 Cryptographic Service Provider";

// Number lists compare element by element; a list that is a prefix of the other is the smaller.
bool VersionBelow(const std::string& version, const std::string& minimum)
{
    return Core::ToNumbers(version, '.') < Core::ToNumbers(minimum, '.');
}

} // namespace

Core::Status Package::Detection()
{
    std::string name = displayName();
    std::string version = GetDisplayVersion(name);
    if (version.empty() && !displayNameEn().empty()) {
        name = displayNameEn();
        version = GetDisplayVersion(name);
    }
    setDetectionDone(true);

    if (!version.empty()) {
        Core::Log("Detection: found \"" + name + " " + Core::AnsiToUtf8(version) + "\"", Core::LogLevel::Trace, true);
        StartIfExists();
        if (minimumRequiredVersion().empty() || !VersionBelow(version, minimumRequiredVersion()))
            return Core::Status::Success;
        LogNotFound();
        return Core::Status::NotFound;
    }

    // Without a version the other evidence cannot tell whether the minimum is met.
    if (!minimumRequiredVersion().empty()) {
        LogNotFound();
        return Core::Status::NotFound;
    }
    if (Core::PackageTagFromText(packageTag()) == Core::PackageTag::CryptoProCSP) {
        if (FindCryptoProsSysProvider())
            return Core::Status::Success;
        LogNotFound();
        return Core::Status::NotFound;
    }
    if (!existingCheckPath().empty() && !FindSysPath(existingCheckPath()).empty()) {
        StartIfExists();
        return Core::Status::Success;
    }
    LogNotFound();
    return Core::Status::NotFound;
}

void Package::LogNotFound() const
{
    std::string text = "Detection: did not found \"" + displayName();
    if (!minimumRequiredVersion().empty())
        text += " " + minimumRequiredVersion();
    Core::Log(text + "\"", Core::LogLevel::Trace, true);
}

bool Package::FindCryptoProsSysProvider()
{
    std::unique_ptr<Crypto::SystemManager> manager = Crypto::CreateSystemManager();
    if (!manager) {
        Core::LogStage("FindCryptoProsSysProvider", Core::StageFailed, true);
        return false;
    }
    const Crypto::Providers providers = manager->EnumProviders();
    manager.reset();
    const bool found = std::any_of(providers.begin(), providers.end(),
                                   [](const auto& provider) { return provider.first == CryptoProProvider; });
    Core::Log(std::string("FindCryptoProsSysProvider: ") + (found ? "found" : "did not found") + " \"" +
                  CryptoProProvider + "\"",
              Core::LogLevel::Trace, true);
    return found;
}

void Package::StartIfExists()
{
    if (!startIfExists() || programStarted)
        return;
    programStarted = true;
    std::string location = GetInstallLocation(displayName());
    if (location.empty() && !displayNameEn().empty())
        location = GetInstallLocation(displayNameEn());
    const std::wstring folder = Core::AnsiToWide(location);

    std::wstring program;
    switch (Core::PackageTagFromText(packageTag())) {
    case Core::PackageTag::RutokenDrivers: {
        const std::filesystem::path found = FindSysPath(existingCheckPath());
        if (found.empty())
            return;
        program = WindowsPath(found) + L"\\rtControl_Panel\\rtcontrol_panel.exe";
        break;
    }
    case Core::PackageTag::JacartaClient:
        // The Uninstall entry's folder ends with a backslash.
        program = folder + L"JaCartaUC.exe";
        break;
    case Core::PackageTag::TavrelToolBox:
        program = folder + L"TavrelToolbox.exe";
        break;
    default:
        return;
    }
    // A refused elevation or a missing program goes unnoticed: the package is present either way.
    ShellExecuteW(nullptr, L"runas", program.c_str(), nullptr, nullptr, SW_SHOW);
}

} // namespace Veridock::Platform
