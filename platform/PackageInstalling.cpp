#include "platform/Package.h"

#include "platform/SystemError.h"
#include "platform/SystemPath.h"

#include "core/Log.h"
#include "core/TextEncoding.h"
#include "core/UserQuestions.h"
#include "core/Version.h"
#include "qdependent/CryptoProDownloader.h"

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

Core::InstallResult Result(Core::Status status)
{
    Core::InstallResult result;
    result.status = status;
    return result;
}

} // namespace

Package::Package(PackageServices services) : services(std::move(services)) {}

Core::InstallResult Package::Installing(const Core::ProgressCallback& progress, Core::UserQuestions& questions)
{
    const std::string stage = "Installing: " + LogName() + "\"";
    Core::LogStage(stage, Core::StageStart, true);
    std::wstring installer;
    if (const int downloaded = PackageDownloading(progress, questions, &installer); downloaded != 0) {
        Core::LogStage(stage, Core::StageUnsuccessful, true);
        Core::InstallResult result = Result(Core::Status::DownloadFailed);
        // The user closed the vendor's form: the run that asked ends here.
        result.declined = downloaded == static_cast<int>(QDependent::UserGaveNoData);
        return result;
    }
    setInstallerDownloaded(true);
    // The installer is handed to Windows by its Windows name.
    installer = WindowsPath(Core::WideToPath(installer));

    if (traits().installer == Core::PackageTraits::Installer::Executable)
        return InstallExecutable(installer, stage, questions);
    return InstallMsi(installer, stage);
}

Core::InstallResult Package::InstallExecutable(const std::wstring& installer, const std::string& stage,
                                               Core::UserQuestions& questions)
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
            return Result(Core::Status::InstallFailed);
        }
        Core::LogStage(stage, Core::StageSuccessful, true);
        return Result(Core::Status::Success);
    }
    switch (questions.InstallWithFullUi(*this)) {
    case Core::UserQuestions::Answer::NobodyToAsk:
        // Its full interface would wait for answers nobody is there to give.
        record += ": Not installed: an unattended run does not start an installer with its full UI";
        Core::Log(record, Core::LogLevel::Error, true);
        Core::LogStage(stage, Core::StageUnsuccessful, true);
        return Result(Core::Status::InstallFailed);
    case Core::UserQuestions::Answer::Yes:
        record += ": Installing with full UI";
        Core::Log(record, Core::LogLevel::Trace, true);
        // No flags: the installer shows its own interface.
        return Result(RunProcess(program, record));
    case Core::UserQuestions::Answer::No:
        break;
    }
    record += ": User chose not to install";
    Core::Log(record, Core::LogLevel::Trace, true);
    return Result(Core::Status::InstallFailed);
}

Core::InstallResult Package::InstallMsi(const std::wstring& installer, const std::string& stage)
{
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    const UINT code = MsiInstallProductW(installer.c_str(), WidenBytes(installerFlags()).c_str());
    MsiSetInternalUI(INSTALLUILEVEL_DEFAULT, nullptr);
    Core::InstallResult result = Result(Core::Status::InstallFailed);
    result.installerCode = static_cast<long>(code);

    // A requested reboot waits until the set-up is finished; the run tells the user then.
    result.restartRequested = code == ERROR_SUCCESS_REBOOT_REQUIRED;
    if (code == ERROR_SUCCESS || code == ERROR_SUCCESS_REBOOT_REQUIRED) {
        Core::LogStage(stage, Core::StageSuccessful, true);
        result.status = Core::Status::Success;
        return result;
    }
    Core::LogSystemError("Installing: MsiInstallProductW", SystemError(static_cast<long>(code)));
    Core::LogStage(stage, Core::StageUnsuccessful, true);
    if (code != ERROR_PRODUCT_VERSION)
        return result;
    // Another version of the product is there. Some packages accept any of theirs; any other
    // counts as found only when what is there meets its minimum version.
    if (traits().anyVersionCounts || Detection() == Core::Status::Success)
        result.status = Core::Status::Found;
    return result;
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
