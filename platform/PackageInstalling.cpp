#include "platform/Package.h"

#include "platform/SystemError.h"
#include "platform/SystemPath.h"

#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/RunOutcome.h"
#include "core/TextEncoding.h"
#include "core/Version.h"

#include <windows.h>

#include <msi.h>

namespace Veridock::Platform {

namespace {

// The flags carry installer properties in ASCII; each byte becomes one wide character.
std::wstring WidenBytes(const std::string& text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (const char c : text)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

// Quoted, so a folder with a space in it (a user name with a space) cannot make Windows start a
// shorter prefix of the path as the program.
std::string QuotedProgram(const std::wstring& installer)
{
    return "\"" + Core::Utf8ToAnsi(Core::PathToUtf8(Core::WideToPath(installer))) + "\"";
}

} // namespace

Core::Status Package::Installing(const Core::ProgressCallback& progress)
{
    const std::string stage = "Installing: " + LogName() + "\"";
    Core::LogStage(stage, Core::StageStart, true);
    std::wstring installer;
    if (PackageDownloading(progress, &installer) != 0) {
        Core::LogStage(stage, Core::StageUnsuccessful, true);
        return Core::Status::DownloadFailed;
    }
    setInstallerDownloaded(true);
    // The installer is handed to Windows by its Windows name.
    installer = WindowsPath(Core::WideToPath(installer));

    const Core::PackageTag tag = Core::PackageTagFromText(packageTag());
    if (tag == Core::PackageTag::TavrelToolBox || tag == Core::PackageTag::VipnetCSP)
        return InstallExecutable(installer, stage);
    return InstallMsi(installer, stage);
}

Core::Status Package::InstallExecutable(const std::wstring& installer, const std::string& stage)
{
    std::string record = "Installing: " + LogName();
    // The executable's result is only known after the connector's next detection.
    setDetectionDone(false);
    const std::string program = QuotedProgram(installer);

    if (IsSupportedOSVersion()) {
        record += ": Install exe";
        if (RunProcess(program + " " + installerFlags(), record) != Core::Status::Success) {
            Core::LogStage(record, Core::StageFailed, true);
            Core::LogStage(stage, Core::StageUnsuccessful, true);
            return Core::Status::InstallFailed;
        }
        Core::LogStage(stage, Core::StageSuccessful, true);
        return Core::Status::Success;
    }
    if (Core::GlobalSettings::Instance().unattended()) {
        // Its full interface would wait for answers nobody is there to give.
        record += ": Not installed: an unattended run does not start an installer with its full UI";
        Core::Log(record, Core::LogLevel::Error, true);
        Core::LogStage(stage, Core::StageUnsuccessful, true);
        return Core::Status::InstallFailed;
    }
    if (AskInstallWithFullUi()) {
        record += ": Installing with full UI";
        Core::Log(record, Core::LogLevel::Trace, true);
        // No flags: the installer shows its own interface.
        return RunProcess(program, record);
    }
    record += ": User chose not to install";
    Core::Log(record, Core::LogLevel::Trace, true);
    return Core::Status::InstallFailed;
}

Core::Status Package::InstallMsi(const std::wstring& installer, const std::string& stage)
{
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    const UINT result = MsiInstallProductW(installer.c_str(), WidenBytes(installerFlags()).c_str());
    MsiSetInternalUI(INSTALLUILEVEL_DEFAULT, nullptr);
    Core::NoteInstallerResult(static_cast<long>(result));

    // A requested reboot waits until the set-up is finished; the run tells the user then.
    if (result == ERROR_SUCCESS_REBOOT_REQUIRED)
        Core::NoteRestartRequired();
    if (result == ERROR_SUCCESS || result == ERROR_SUCCESS_REBOOT_REQUIRED) {
        Core::LogStage(stage, Core::StageSuccessful, true);
        return Core::Status::Success;
    }
    Core::LogSystemError("Installing: MsiInstallProductW", SystemError(static_cast<long>(result)));
    Core::LogStage(stage, Core::StageUnsuccessful, true);
    if (result != ERROR_PRODUCT_VERSION)
        return Core::Status::InstallFailed;
    // Another version of the product is there. The CSP and its plug-in accept any of theirs; any
    // other package counts as found only when what is there meets its minimum version.
    const Core::PackageTag tag = Core::PackageTagFromText(packageTag());
    if (tag == Core::PackageTag::CryptoProCSP || tag == Core::PackageTag::CryptoProCadesPlugin)
        return Core::Status::Found;
    return Detection() == Core::Status::Success ? Core::Status::Found : Core::Status::InstallFailed;
}

bool Package::IsSupportedOSVersion() const
{
    std::string record = "IsSupportedOSVersion";
    if (maximumRequiredVersionOS().empty()) {
        Core::Log(record + ": supported OS. Success.\"", Core::LogLevel::Trace, true);
        return true;
    }
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) {
        // An unknown version cannot be held against the bound: the user decides.
        Core::LogSystemError("IsSupportedOSVersion: GetVersionExA", SystemError(static_cast<long>(GetLastError())));
        return false;
    }
    const std::vector<uint32_t> current{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
    // The maximum is exclusive: a shorter maximum that is a prefix excludes every build below it.
    const bool supported = current < Core::ToNumbers(maximumRequiredVersionOS(), '.');
    if (supported) {
        record += ": supported OS. Success.";
    } else {
        record += ": unsupported OS: max supported version - " + maximumRequiredVersionOS() + "; current version - " +
                  std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
                  std::to_string(info.dwBuildNumber);
    }
    Core::Log(record + "\"", Core::LogLevel::Trace, true);
    return supported;
}

} // namespace Veridock::Platform
