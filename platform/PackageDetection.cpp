#include "platform/Package.h"

#include "platform/FindSysPath.h"
#include "platform/RegistryLookups.h"
#include "platform/SystemPath.h"

#include "core/Log.h"
#include "core/TextEncoding.h"
#include "core/Version.h"
#include "crypto/SystemManager.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

namespace Veridock::Platform {

namespace {

const char* const CryptoProProvider = "Crypto-Pro GOST R 34.10-2012 Cryptographic Service Provider";

// Number lists compare element by element; a list that is a prefix of the other is the smaller.
bool VersionBelow(const std::string& version, const std::string& minimum)
{
    return Core::ToNumbers(version, '.') < Core::ToNumbers(minimum, '.');
}

// Whether program is a full path below one of the machine's Program Files folders, with no ".."
// that could climb out again.
bool UnderProgramFiles(std::wstring program)
{
    std::replace(program.begin(), program.end(), L'/', L'\\');
    if (program.find(L"\\..\\") != std::wstring::npos || program.find(L':', 2) != std::wstring::npos)
        return false;
    for (const int folder : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
        wchar_t path[MAX_PATH] = {};
        if (SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK || !path[0])
            continue;
        std::wstring base = path;
        if (base.back() != L'\\')
            base += L'\\';
        // File names compare without regard to case; letters outside ASCII must match exactly,
        // which can only refuse more.
        auto fold = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; };
        if (program.size() > base.size() && std::equal(base.begin(), base.end(), program.begin(),
                                                       [&](wchar_t a, wchar_t b) { return fold(a) == fold(b); }))
            return true;
    }
    return false;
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
    if (traits().evidence == Core::PackageTraits::Evidence::CryptoProvider) {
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

bool Package::FindCryptoProsSysProvider() const
{
    std::unique_ptr<Crypto::SystemManager> manager = Core::Services::Make(services.crypto.systemManager);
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
    using Place = Core::PackageTraits::ProgramPlace;
    const Place place = traits().programPlace;
    if (!startIfExists() || programStarted || place == Place::None)
        return;
    programStarted = true;
    const std::string context = "StartIfExists: \"" + LogName() + "\": not started: ";
    // The program runs elevated, so only what an administrator put in place may choose it: the
    // machine's Uninstall entry, never the user's own (which still counts for detection).
    std::string name = displayName();
    if (!FindUninstallKey(name, UninstallScope::MachineOnly)) {
        name = displayNameEn();
        if (name.empty() || !FindUninstallKey(name, UninstallScope::MachineOnly)) {
            Core::Log(context + "no per-machine Uninstall entry", Core::LogLevel::Info, true);
            return;
        }
    }
    const std::wstring folder = Core::AnsiToWide(GetInstallLocation(name, UninstallScope::MachineOnly));

    std::wstring base = folder;
    if (place == Place::BelowCheckPath) {
        const std::filesystem::path found = FindSysPath(existingCheckPath());
        if (found.empty())
            return;
        base = WindowsPath(found);
    }
    const std::wstring program = base + traits().program;
    // A bare name would be found through the search path, a folder elsewhere may be the user's.
    if (!UnderProgramFiles(program)) {
        Core::Log(context + "\"" + Core::WideToUtf8(program) + "\" is not inside a Program Files folder",
                  Core::LogLevel::Error, true);
        return;
    }
    // A refused elevation or a missing program goes unnoticed: the package is present either way.
    ShellExecuteW(nullptr, L"runas", program.c_str(), nullptr, nullptr, SW_SHOW);
}

} // namespace Veridock::Platform
