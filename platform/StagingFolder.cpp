#include "platform/StagingFolder.h"

#include "platform/SystemError.h"
#include "platform/SystemPath.h"

#include "core/Log.h"
#include "core/TextEncoding.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <chrono>

namespace Veridock::Platform {

namespace {

const char* const kContext = "Veridock::Platform::StagingFolder";

// Owned by the Administrators group whatever the machine's policy for the default owner of an
// administrator's objects; the list protected (nothing inherited from ProgramData, whose users may
// create folders) and explicit: SYSTEM and Administrators full control for the folder and all below
// it, no entry for anyone else. Written as SDDL rather than built with the ACL calls: one readable
// line, the same that the tests read back.
const wchar_t kStagingSddl[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// Rights that let their holder change what the folder holds or who may: add or delete entries,
// delete or rename the folder, rewrite its access list or take it over.
const DWORD kChangingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | FILE_WRITE_DATA |
                              FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

std::string Shown(const std::wstring& path)
{
    return Core::PathToUtf8(PathFromWide(path));
}

void Refuse(const std::wstring& path, const std::string& reason)
{
    Core::Log(std::string(kContext) + ": refused \"" + Shown(path) + "\": " + reason, Core::LogLevel::Error, true);
}

std::string SidString(PSID sid)
{
    LPWSTR text = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &text))
        return "an unreadable SID";
    std::string result = Core::PathToUtf8(PathFromWide(text));
    LocalFree(text);
    return result;
}

bool IsAdministration(PSID sid)
{
    return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// A folder that is already there (ProgramData\Veridock, its Staging) is used only when an
// administrator made it: owned by SYSTEM or Administrators, and nobody else may change what it
// holds. Any user may create folders in ProgramData, so one that a user made first would let that
// user rename our run's folder away and put their own in its place.
bool OnlyAdministratorsMayChange(const std::wstring& path)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status =
        GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor);
    if (status != ERROR_SUCCESS) {
        Core::LogSystemError((std::string(kContext) + ": GetNamedSecurityInfoW \"" + Shown(path) + "\"").c_str(),
                             SystemError(static_cast<long>(status)));
        return false;
    }
    std::string reason;
    if (!IsAdministration(owner)) {
        reason = "it belongs to " + SidString(owner) + ", not to SYSTEM or Administrators";
    } else if (!dacl) {
        reason = "it has no access list, so everyone may change it";
    } else {
        ACL_SIZE_INFORMATION size{};
        GetAclInformation(dacl, &size, sizeof size, AclSizeInformation);
        for (DWORD i = 0; i < size.AceCount && reason.empty(); ++i) {
            LPVOID entry = nullptr;
            if (!GetAce(dacl, i, &entry))
                continue;
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
            // Entries only for what is created below count there, and a creator needs a right here first.
            if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || (allowed->Header.AceFlags & INHERIT_ONLY_ACE))
                continue;
            auto* sid = const_cast<DWORD*>(&allowed->SidStart);
            if ((allowed->Mask & kChangingRights) && !IsAdministration(sid))
                reason = "its access list lets " + SidString(sid) + " change it";
        }
    }
    LocalFree(descriptor);
    if (!reason.empty())
        Refuse(path, reason);
    return reason.empty();
}

bool IsReparsePoint(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        Refuse(path, "it is a reparse point (a link to another place)");
        return true;
    }
    return false;
}

bool CreateProtected(const std::wstring& path, DWORD& error)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kStagingSddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        error = GetLastError();
        return false;
    }
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor;
    attributes.bInheritHandle = FALSE;
    const BOOL created = CreateDirectoryW(path.c_str(), &attributes);
    error = created ? ERROR_SUCCESS : GetLastError();
    LocalFree(descriptor);
    return created;
}

// ProgramData\Veridock and its Staging: made by us when missing, else checked. One that this call
// made holds the descriptor given to CreateDirectoryW, which fails on anything already there (a
// link included), so it is not read back: a system that keeps no descriptors (Wine keeps only the
// mode bits) would show it as the user's. Runs remove both when they are empty, so a folder found
// there is one a killed run left, or one somebody else made.
bool TrustedFolder(const std::wstring& path)
{
    DWORD error = ERROR_SUCCESS;
    if (CreateProtected(path, error))
        return true;
    if (error != ERROR_ALREADY_EXISTS) {
        Core::LogSystemError((std::string(kContext) + ": CreateDirectoryW \"" + Shown(path) + "\"").c_str(),
                             SystemError(static_cast<long>(error)));
        return false;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Refuse(path, "it is not a folder");
        return false;
    }
    return !IsReparsePoint(path) && OnlyAdministratorsMayChange(path);
}

// Folders of runs that were killed stay behind; nobody but administrators can change them, but they
// take space. One untouched for a day belongs to no run still going (a run takes minutes).
void RemoveLeftovers(const std::wstring& staging, const std::wstring& keep)
{
    const auto limit = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::error_code error;
    for (std::filesystem::directory_iterator it(SystemPath(PathFromWide(staging)), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (it->path().filename() == SystemPath(PathFromWide(keep)).filename() || it->last_write_time(ignored) > limit)
            continue;
        std::error_code removal;
        std::filesystem::remove_all(it->path(), removal);
        const std::string shown = "\"" + Core::PathToUtf8(it->path()) + "\"";
        if (removal)
            Core::Log(std::string(kContext) + ": cannot remove " + shown + " of an earlier run: " + removal.message(),
                      Core::LogLevel::Error, true);
        else
            Core::Log(std::string(kContext) + ": removed " + shown + " of an earlier run", Core::LogLevel::Trace,
                      false);
    }
}

} // namespace

std::filesystem::path CreateStagingFolder(const std::string& runGuid)
{
    using namespace Core;
    wchar_t programData[MAX_PATH] = {};
    const HRESULT found = SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, programData);
    if (found != S_OK || !programData[0]) {
        LogSystemError((std::string(kContext) + ": SHGetFolderPathW(CSIDL_COMMON_APPDATA)").c_str(),
                       SystemError(static_cast<long>(found)));
        return {};
    }
    const std::wstring veridock = JoinWindowsPath(programData, L"Veridock");
    const std::wstring staging = JoinWindowsPath(veridock, L"Staging");
    if (runGuid.empty() || runGuid.find_first_of("\\/:.") != std::string::npos) {
        Refuse(staging, "\"" + runGuid + "\" is not a run's GUID");
        return {};
    }
    if (IsReparsePoint(programData) || !TrustedFolder(veridock) || !TrustedFolder(staging))
        return {};
    const std::wstring run = JoinWindowsPath(staging, AnsiToWide(runGuid));
    DWORD error = ERROR_SUCCESS;
    if (!CreateProtected(run, error)) {
        if (error == ERROR_ALREADY_EXISTS)
            Refuse(run, "it already exists; each run takes a new folder");
        else
            LogSystemError((std::string(kContext) + ": CreateDirectoryW \"" + Shown(run) + "\"").c_str(),
                           SystemError(static_cast<long>(error)));
        return {};
    }
    Log(std::string(kContext) + ": this run's files go to \"" + Shown(run) + "\"", LogLevel::Trace, false);
    RemoveLeftovers(staging, run);
    return SystemPath(PathFromWide(run));
}

bool RemoveStagingFolder(const std::filesystem::path& folder)
{
    using namespace Core;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (error) {
        LogLibraryError((std::string(kContext) + ": removing \"" + PathToUtf8(folder) + "\"").c_str(), error);
        return false;
    }
    // Staging and Veridock go too when nothing else is in them (RemoveDirectoryW removes only an
    // empty folder): the next run then makes them afresh, with no folder of the past to judge.
    const std::filesystem::path staging = folder.parent_path();
    for (const std::filesystem::path& parent : {staging, staging.parent_path()})
        if (!RemoveDirectoryW(WindowsPath(parent).c_str()))
            break;
    return true;
}

} // namespace Veridock::Platform
