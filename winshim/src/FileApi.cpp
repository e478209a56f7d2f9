// Files and folders, and the security calls that read their descriptors back. A reparse point is a
// host symbolic link; the access list of an object is what FileSecurity.h records or derives.
#include "FileSecurity.h"
#include "Internal.h"
#include "machine/HostPath.h"

#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using WinShim::Descriptor;
using WinShim::Token;
namespace fs = std::filesystem;

namespace {

// The host path of a Windows path, or empty with the error Windows gives for it.
fs::path Resolve(LPCWSTR path)
{
    // A null or empty path is reported as a missing path. A path HostPath cannot map gives an
    // empty host path, and every caller treats that as failure with the last error already set.
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return {};
    }
    fs::path host = WinShim::HostPath(std::wstring_view(path));
    if (host.empty())
        SetLastError(ERROR_BAD_NETPATH);
    return host;
}

// symlink_status does not follow links, so a dangling link still exists, because the link itself
// is the object. Any other failure to stat leaves the type as none, which this also counts as
// existing.
bool Exists(const fs::path& host)
{
    std::error_code error;
    return fs::symlink_status(host, error).type() != fs::file_type::not_found;
}

// Follows links, so a link to a folder counts as a folder. Any error reads as false.
bool FolderExists(const fs::path& host)
{
    std::error_code error;
    return fs::is_directory(host, error);
}

// The effective descriptor is recomputed on every call, so each check sees descriptors recorded or
// moved by earlier calls in this file.
bool Allowed(const fs::path& host, DWORD desired, const Token& token)
{
    return WinShim::AccessAllowed(WinShim::EffectiveDescriptor(host), desired, token);
}

// Deleting or renaming an object takes DELETE on it or FILE_DELETE_CHILD on its folder.
bool MayDelete(const fs::path& host, const Token& token)
{
    // A file whose own descriptor denies DELETE can still be removed by a token holding
    // FILE_DELETE_CHILD on its folder.
    return Allowed(host, DELETE, token) || Allowed(host.parent_path(), FILE_DELETE_CHILD, token);
}

// Returns false so BOOL functions can write return Fail(code), and so it can be chained after ||
// as in CurrentTokenOrFail.
bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

bool CurrentTokenOrFail(Token& token)
{
    // A caller with no current token is refused with access denied before any file is examined.
    return WinShim::CurrentToken(token) || Fail(ERROR_ACCESS_DENIED);
}

// The host path of an object that is there, and the caller's token; FALSE with the last error
// Windows gives (a missing object, a missing folder above it) otherwise.
bool ExistingWithToken(LPCWSTR path, fs::path& host, Token& token)
{
    // The token is fetched before the existence check, so a caller without one gets access denied
    // even for a missing path. For a missing object the parent decides the error: C:\a\b with C:\a
    // present is file-not-found, and with C:\a absent it is path-not-found.
    host = Resolve(path);
    if (host.empty() || !CurrentTokenOrFail(token))
        return false;
    if (!Exists(host))
        return Fail(FolderExists(host.parent_path()) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return true;
}

// Every errno not listed, for example EACCES, EBUSY or EXDEV, becomes access denied.
DWORD ErrnoToWindows(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// Copies the text with its terminator into a malloc block, so the receiver must release it with
// free. On allocation failure *out is left untouched.
template <typename Char> bool AllocateCopy(const std::basic_string<Char>& text, Char** out)
{
    auto* block = static_cast<Char*>(std::malloc((text.size() + 1) * sizeof(Char)));
    if (!block)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(Char));
    *out = block;
    return true;
}

} // namespace

// The descriptor is computed before mkdir and recorded only after mkdir succeeds, so a failed
// mkdir leaves no record behind.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes)
{
    const fs::path host = Resolve(path);
    Token token;
    if (host.empty() || !CurrentTokenOrFail(token))
        return FALSE;
    if (Exists(host))
        return Fail(ERROR_ALREADY_EXISTS);
    if (!FolderExists(host.parent_path()))
        return Fail(ERROR_PATH_NOT_FOUND);
    std::optional<Descriptor> given;
    // An empty owner in the given descriptor leaves the choice to the default. A named owner must
    // be the token's user or, for an elevated token, the Administrators SID.
    if (attributes && attributes->lpSecurityDescriptor) {
        given = WinShim::FromSelfRelative(attributes->lpSecurityDescriptor);
        if (!given)
            return Fail(ERROR_INVALID_SECURITY_DESCR);
        // Only a SID the token may own objects as can be named the owner.
        if (!given->owner.empty() && given->owner != token.user && !(token.elevated && given->owner == "S-1-5-32-544"))
            return Fail(ERROR_INVALID_OWNER);
    }
    // The owner check above runs first, so a bad owner is reported even where access to the parent
    // would also be denied.
    if (!Allowed(host.parent_path(), FILE_ADD_SUBDIRECTORY, token))
        return Fail(ERROR_ACCESS_DENIED);
    const Descriptor descriptor =
        WinShim::NewObjectDescriptor(host.parent_path(), true, given ? &*given : nullptr, token);
    // The host mode bits do not decide Windows access here. The descriptor recorded next is what
    // later Allowed checks read.
    if (::mkdir(host.c_str(), 0755) != 0)
        return Fail(ErrnoToWindows(errno));
    WinShim::RecordDescriptor(host, descriptor);
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    fs::path host;
    Token token;
    if (!ExistingWithToken(path, host, token))
        return FALSE;
    std::error_code error;
    // is_symlink does not follow the link, so a link is removed whether it points at a folder, a
    // file or nothing. A plain file gives ERROR_DIRECTORY.
    const bool link = fs::is_symlink(host, error);
    if (!link && !FolderExists(host))
        return Fail(ERROR_DIRECTORY);
    if (!MayDelete(host, token))
        return Fail(ERROR_ACCESS_DENIED);
    // A reparse point goes, not what it points at.
    if ((link ? ::unlink(host.c_str()) : ::rmdir(host.c_str())) != 0)
        return Fail(ErrnoToWindows(errno));
    // The record is dropped only after the host removal succeeded. A failed rmdir, such as on a
    // non-empty folder giving ERROR_DIR_NOT_EMPTY, keeps its descriptor.
    WinShim::ForgetDescriptor(host);
    return TRUE;
}

// No access check or token is needed. Every regular file reports only FILE_ATTRIBUTE_ARCHIVE, and
// read-only, hidden and system bits are never set.
DWORD GetFileAttributesW(LPCWSTR path)
{
    const fs::path host = Resolve(path);
    if (host.empty())
        return INVALID_FILE_ATTRIBUTES;
    struct stat link
    {
    };
    // lstat describes the link itself, which is what lets the reparse-point case below see it.
    if (::lstat(host.c_str(), &link) != 0) {
        SetLastError(FolderExists(host.parent_path()) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISLNK(link.st_mode)) {
        // A symbolic link to a folder is a folder with a reparse point; a dangling one a file.
        return FILE_ATTRIBUTE_REPARSE_POINT | (FolderExists(host) ? FILE_ATTRIBUTE_DIRECTORY : 0);
    }
    return S_ISDIR(link.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

BOOL DeleteFileW(LPCWSTR path)
{
    fs::path host;
    Token token;
    if (!ExistingWithToken(path, host, token))
        return FALSE;
    std::error_code error;
    // A real folder is refused, but a link to a folder counts as a file here and is unlinked,
    // leaving the folder it points at untouched.
    if (!fs::is_symlink(host, error) && FolderExists(host))
        return Fail(ERROR_ACCESS_DENIED);
    if (!MayDelete(host, token))
        return Fail(ERROR_ACCESS_DENIED);
    if (::unlink(host.c_str()) != 0)
        return Fail(ErrnoToWindows(errno));
    WinShim::ForgetDescriptor(host);
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    const fs::path source = Resolve(from);
    // The second path is resolved only when the first succeeded, so the last error names the first
    // failure. An empty target then stops the call at the check below.
    const fs::path target = source.empty() ? fs::path() : Resolve(to);
    Token token;
    if (target.empty() || !CurrentTokenOrFail(token))
        return FALSE;
    if (!Exists(source))
        return Fail(FolderExists(source.parent_path()) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    if (!FolderExists(target.parent_path()))
        return Fail(ERROR_PATH_NOT_FOUND);
    const bool folder = FolderExists(source);
    const bool replacing = Exists(target);
    // Replacing needs MOVEFILE_REPLACE_EXISTING and neither side may be a folder. For example, an
    // existing target with flags 0 gives ERROR_ALREADY_EXISTS, and an existing target with the
    // flag but a folder as source gives access denied.
    if (replacing && (!(flags & MOVEFILE_REPLACE_EXISTING) || folder || FolderExists(target)))
        return Fail(replacing && !(flags & MOVEFILE_REPLACE_EXISTING) ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    // Needs delete rights on the source and on any replaced target, and add rights on the target's
    // folder matching the source's kind.
    if (!MayDelete(source, token) || (replacing && !MayDelete(target, token)) ||
        !Allowed(target.parent_path(), folder ? FILE_ADD_SUBDIRECTORY : FILE_ADD_FILE, token))
        return Fail(ERROR_ACCESS_DENIED);
    // A rename across host file systems fails with EXDEV and is reported as access denied. No copy
    // is attempted, and no flag other than MOVEFILE_REPLACE_EXISTING is read.
    if (::rename(source.c_str(), target.c_str()) != 0)
        return Fail(errno == EXDEV ? ERROR_ACCESS_DENIED : ErrnoToWindows(errno));
    // The object keeps its own descriptor on the same volume.
    WinShim::MoveDescriptors(source, target);
    return TRUE;
}

// The share mode, security attributes, flags and template are ignored, so only the access mask and
// the disposition steer the call.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE)
{
    const fs::path host = Resolve(path);
    Token token;
    if (host.empty() || !CurrentTokenOrFail(token))
        return INVALID_HANDLE_VALUE;
    // Checks the dispositions as one range, which holds because CREATE_NEW through
    // TRUNCATE_EXISTING are the values 1 to 5.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool exists = Exists(host);
    // Existence is read first but the parent is checked before any disposition error, so a missing
    // parent wins over all of them.
    if (!FolderExists(host.parent_path())) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (exists && FolderExists(host)) {
        SetLastError(ERROR_ACCESS_DENIED); // folders are opened with backup semantics only
        return INVALID_HANDLE_VALUE;
    }
    if (exists && disposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const bool truncate = exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
    // Opening an existing file checks the requested rights on the file itself, plus
    // FILE_WRITE_DATA when it will be truncated. Creating a file checks only FILE_ADD_FILE on its
    // folder.
    const bool allowed = exists ? Allowed(host, access | (truncate ? FILE_WRITE_DATA : 0), token)
                                : Allowed(host.parent_path(), FILE_ADD_FILE, token);
    if (!allowed) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // GENERIC_ALL becomes FILE_ALL_ACCESS, whose bits include both read and write data, giving
    // O_RDWR. A mask with neither read nor write bits, such as 0 or READ_CONTROL, still opens
    // read-only.
    const DWORD mapped = access & GENERIC_ALL ? FILE_ALL_ACCESS : access;
    const bool reads = mapped & (GENERIC_READ | FILE_READ_DATA);
    const bool writes = mapped & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA);
    int mode = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    // O_EXCL makes the open fail if the file appeared after the existence check. That EEXIST is
    // reported as ERROR_ALREADY_EXISTS.
    if (!exists)
        mode |= O_CREAT | O_EXCL;
    if (truncate)
        mode |= O_TRUNC;
    const int fd = ::open(host.c_str(), mode | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetLastError(ErrnoToWindows(errno));
        return INVALID_HANDLE_VALUE;
    }
    // A descriptor is recorded only for a file this call created; an existing file keeps the one
    // it had.
    if (!exists) {
        const Descriptor descriptor = WinShim::NewObjectDescriptor(host.parent_path(), false, nullptr, token);
        WinShim::RecordDescriptor(host, descriptor);
    }
    auto object = std::make_shared<WinShim::KernelObject>(WinShim::KernelObject::Kind::File);
    object->fd = fd;
    // Success with CREATE_ALWAYS or OPEN_ALWAYS on an existing file sets ERROR_ALREADY_EXISTS, and
    // every other success clears the last error.
    SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                        : ERROR_SUCCESS);
    return WinShim::AddHandle(object);
}

// Errors come back as the result, not through the last error. The descriptor out-pointer is
// required because the owner, group and DACL pointers returned all point into that one malloc
// block. The SACL is never supplied.
DWORD GetNamedSecurityInfoW(LPCWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID* owner,
                            PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor)
{
    if (type != SE_FILE_OBJECT || !descriptor)
        return ERROR_INVALID_PARAMETER;
    const fs::path host = Resolve(name);
    if (host.empty())
        return ERROR_BAD_NETPATH;
    if (!Exists(host))
        return FolderExists(host.parent_path()) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    Token token;
    if (!WinShim::CurrentToken(token))
        return ERROR_ACCESS_DENIED;
    const Descriptor full = WinShim::EffectiveDescriptor(host);
    // Reading any part needs READ_CONTROL on the object, whichever parts were asked for.
    if (!WinShim::AccessAllowed(full, READ_CONTROL, token))
        return ERROR_ACCESS_DENIED;
    Descriptor asked;
    if (information & OWNER_SECURITY_INFORMATION)
        asked.owner = full.owner;
    if (information & GROUP_SECURITY_INFORMATION)
        asked.group = full.group;
    if (information & DACL_SECURITY_INFORMATION) {
        asked.daclPresent = full.daclPresent;
        asked.daclProtected = full.daclProtected;
        asked.daclAutoInherited = full.daclAutoInherited;
        asked.dacl = full.dacl;
    }
    const std::vector<BYTE> bytes = WinShim::ToSelfRelative(asked);
    auto* block = static_cast<BYTE*>(std::malloc(bytes.size()));
    if (!block)
        return ERROR_NOT_ENOUGH_MEMORY;
    std::memcpy(block, bytes.data(), bytes.size());
    // Reads little-endian 32-bit offsets from the self-relative header: owner at byte 4, group at
    // 8 and DACL at 16. For example, bytes 14 00 00 00 at byte 4 put the owner 20 bytes into the
    // block. A zero offset comes back as null.
    auto at = [&](size_t field) -> BYTE* {
        const uint32_t offset = block[field] | block[field + 1] << 8 | block[field + 2] << 16 | block[field + 3] << 24;
        return offset ? block + offset : nullptr;
    };
    if (owner)
        *owner = at(4);
    if (group)
        *group = at(8);
    if (dacl)
        *dacl = reinterpret_cast<PACL>(at(16));
    if (sacl)
        *sacl = nullptr;
    *descriptor = block;
    return ERROR_SUCCESS;
}

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, ULONG* size)
{
    // Only SDDL revision 1 is accepted, and any text ParseSddl rejects also reports a parameter
    // error. The size, when asked for, is the full byte count of the block.
    if (!text || !descriptor || revision != SDDL_REVISION_1)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::optional<Descriptor> parsed = WinShim::ParseSddl(WinShim::Narrow(text));
    if (!parsed)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::vector<BYTE> bytes = WinShim::ToSelfRelative(*parsed);
    void* block = std::malloc(bytes.size());
    if (!block)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(block, bytes.data(), bytes.size());
    *descriptor = block;
    if (size)
        *size = static_cast<ULONG>(bytes.size());
    return TRUE;
}

BOOL ConvertSecurityDescriptorToStringSecurityDescriptorW(PSECURITY_DESCRIPTOR descriptor, DWORD revision,
                                                          SECURITY_INFORMATION information, LPWSTR* text, ULONG* length)
{
    // The length written counts the terminating null, so a four-character result such as O:BA
    // gives 5.
    if (!text || revision != SDDL_REVISION_1)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::optional<Descriptor> parsed = WinShim::FromSelfRelative(descriptor);
    if (!parsed)
        return Fail(ERROR_INVALID_SECURITY_DESCR);
    const std::wstring wide = WinShim::Widen(WinShim::FormatSddl(*parsed, information));
    if (!AllocateCopy(wide, text))
        return FALSE;
    if (length)
        *length = static_cast<ULONG>(wide.size() + 1);
    return TRUE;
}

BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text)
{
    // An unreadable SID gives an empty text, and that case and a null out-pointer both report
    // ERROR_INVALID_SID.
    const std::string sidText = WinShim::SidText(sid);
    if (sidText.empty() || !text)
        return Fail(ERROR_INVALID_SID);
    return AllocateCopy(WinShim::Widen(sidText), text);
}

BOOL IsValidSid(PSID sid)
{
    return WinShim::SidText(sid).empty() ? FALSE : TRUE;
}

BOOL EqualSid(PSID first, PSID second)
{
    // Compares the textual forms, so two SIDs are equal exactly when they format alike. An
    // unreadable first SID is never equal to anything. The last error is cleared whatever the
    // result.
    const std::string a = WinShim::SidText(first);
    SetLastError(ERROR_SUCCESS);
    return !a.empty() && a == WinShim::SidText(second);
}

BOOL IsWellKnownSid(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    const char* known = nullptr;
    // Only these six types are recognised; any other type returns FALSE even for a matching SID.
    switch (type) {
    case WinWorldSid:
        known = "S-1-1-0";
        break;
    case WinCreatorOwnerSid:
        known = "S-1-3-0";
        break;
    case WinAuthenticatedUserSid:
        known = "S-1-5-11";
        break;
    case WinLocalSystemSid:
        known = "S-1-5-18";
        break;
    case WinBuiltinAdministratorsSid:
        known = "S-1-5-32-544";
        break;
    case WinBuiltinUsersSid:
        known = "S-1-5-32-545";
        break;
    }
    return known && WinShim::SidText(sid) == known;
}

BOOL GetAclInformation(PACL acl, LPVOID information, DWORD length, ACL_INFORMATION_CLASS informationClass)
{
    // Only AclSizeInformation is answered. AclBytesInUse is taken from the ACL's AclSize, and
    // AclBytesFree stays 0.
    if (!acl || informationClass != AclSizeInformation || length < sizeof(ACL_SIZE_INFORMATION) || !information)
        return Fail(ERROR_INVALID_PARAMETER);
    ACL_SIZE_INFORMATION size{};
    size.AceCount = acl->AceCount;
    size.AclBytesInUse = acl->AclSize;
    std::memcpy(information, &size, sizeof size);
    return TRUE;
}

BOOL GetAce(PACL acl, DWORD index, LPVOID* ace)
{
    if (!acl || !ace || index >= acl->AceCount)
        return Fail(ERROR_INVALID_PARAMETER);
    // ACEs vary in length, so the one at index is found by walking from just past the ACL header
    // and adding each header's AceSize. For example, index 2 after ACEs of 20 and 24 bytes lands
    // 44 bytes past the header.
    auto* at = reinterpret_cast<BYTE*>(acl) + sizeof(ACL);
    for (DWORD i = 0; i < index; ++i)
        at += reinterpret_cast<ACE_HEADER*>(at)->AceSize;
    *ace = at;
    return TRUE;
}

BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID* owner, LPBOOL defaulted)
{
    const auto* in = static_cast<BYTE*>(descriptor);
    // Reads the self-relative layout directly: the revision byte must be 1, and a zero owner
    // offset means no owner. Defaulted is always reported FALSE.
    if (!in || !owner || in[0] != 1)
        return Fail(ERROR_INVALID_SECURITY_DESCR);
    uint32_t offset = 0;
    std::memcpy(&offset, in + 4, 4);
    *owner = offset ? static_cast<BYTE*>(descriptor) + offset : nullptr;
    if (defaulted)
        *defaulted = FALSE;
    return TRUE;
}

BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL present, PACL* dacl, LPBOOL defaulted)
{
    const auto* in = static_cast<BYTE*>(descriptor);
    // The control word at byte 2 decides presence, and the DACL offset sits at byte 16. A present
    // DACL with offset 0 comes back as nullptr with *present TRUE.
    if (!in || !present || !dacl || in[0] != 1)
        return Fail(ERROR_INVALID_SECURITY_DESCR);
    WORD control = 0;
    uint32_t offset = 0;
    std::memcpy(&control, in + 2, 2);
    std::memcpy(&offset, in + 16, 4);
    *present = (control & SE_DACL_PRESENT) ? TRUE : FALSE;
    *dacl = *present && offset ? reinterpret_cast<PACL>(static_cast<BYTE*>(descriptor) + offset) : nullptr;
    if (defaulted)
        *defaulted = FALSE;
    return TRUE;
}

BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor, SECURITY_DESCRIPTOR_CONTROL* control,
                                  LPDWORD revision)
{
    const auto* in = static_cast<BYTE*>(descriptor);
    // Unlike the two calls above, this returns the revision instead of checking it, and copies the
    // control word exactly as stored.
    if (!in || !control || !revision)
        return Fail(ERROR_INVALID_PARAMETER);
    *revision = in[0];
    std::memcpy(control, in + 2, 2);
    return TRUE;
}
