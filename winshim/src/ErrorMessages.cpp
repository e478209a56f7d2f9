/*
 * Answers FormatMessageA from a fixed table of English system texts. MessageOf maps a code to a
 * static string, whether the code is a plain Windows error or a full HRESULT, and FormatMessageA
 * copies that text with a trailing CR LF into the caller's buffer. Only FORMAT_MESSAGE_FROM_SYSTEM
 * lookups are answered. The source, language and argument parameters are ignored, so an insert
 * such as %1 comes back as written. A Windows error wrapped in an HRESULT of the 0x8007 form is
 * looked up a second time by its low 16 bits, and every failure returns 0 with a last error set.
 */
#include <wincrypt.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// The system's English texts for the codes this machine produces.
const char* MessageOf(DWORD code)
{
    // Each case returns a string literal with static storage, so the pointer stays valid after the
    // call. A code outside the table gives nullptr, which FormatMessageA turns into error 317.
    switch (code) {
    case ERROR_SUCCESS:
        return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND:
        return "The system cannot find the path specified.";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "The system cannot open the file.";
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "Not enough memory resources are available to process this command.";
    case ERROR_BAD_FORMAT:
        return "An attempt was made to load a program with an incorrect format.";
    case ERROR_INVALID_DATA:
        return "The data is invalid.";
    case ERROR_BAD_NETPATH:
        return "The network path was not found.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_NO_MORE_FILES:
        return "There are no more files.";
    case ERROR_BAD_LENGTH:
        return "The program issued a command but the command length is incorrect.";
    case ERROR_INSTALL_SERVICE_FAILURE:
        return "The Windows Installer Service could not be accessed. This can occur if the Windows Installer is not "
               "correctly installed. Contact your support personnel for assistance.";
    case ERROR_INSTALL_USEREXIT:
        return "User cancelled installation.";
    case ERROR_INSTALL_FAILURE:
        return "Fatal error during installation.";
    case ERROR_INSTALL_ALREADY_RUNNING:
        return "Another installation is already in progress. Complete that installation before proceeding with this "
               "install.";
    case ERROR_INSTALL_PACKAGE_OPEN_FAILED:
        return "This installation package could not be opened. Verify that the package exists and that you can "
               "access it, or contact the application vendor to verify that this is a valid Windows Installer "
               "package.";
    case ERROR_INSTALL_PACKAGE_INVALID:
        return "This installation package could not be opened. Contact the application vendor to verify that this "
               "is a valid Windows Installer package.";
    case ERROR_INSTALL_PLATFORM_UNSUPPORTED:
        return "This installation package is not supported by this processor type. Contact your product vendor.";
    case ERROR_PRODUCT_VERSION:
        return "Another version of this product is already installed. Installation of this version cannot continue. "
               "To configure or remove the existing version of this product, use Add/Remove Programs on the Control "
               "Panel.";
    case ERROR_INVALID_COMMAND_LINE:
        return "Invalid command line argument. Consult the Windows Installer SDK for detailed command line help.";
    // This success code still has a text, so formatting it succeeds like any error code.
    case ERROR_SUCCESS_REBOOT_REQUIRED:
        return "The requested operation is successful. Changes will not be effective until the system is rebooted.";
    case ERROR_BROKEN_PIPE:
        return "The pipe has been ended.";
    case ERROR_INSUFFICIENT_BUFFER:
        return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME:
        return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_BAD_PATHNAME:
        return "The specified path is invalid.";
    case ERROR_ALREADY_EXISTS:
        return "Cannot create a file when that file already exists.";
    case ERROR_BUSY:
        return "The requested resource is in use.";
    case ERROR_BAD_EXE_FORMAT:
        // The %1 is returned literally because the text reaches snprintf as the argument of %s,
        // not as the format. No percent sign in any entry can disturb the formatting.
        return "%1 is not a valid Win32 application.";
    case ERROR_NO_DATA:
        return "The pipe is being closed.";
    case ERROR_MORE_DATA:
        return "More data is available.";
    case ERROR_NO_MORE_ITEMS:
        return "No more data is available.";
    case ERROR_REGISTRY_CORRUPT:
        return "The registry is corrupted. The structure of one of the files containing registry data is corrupted, "
               "or the system's memory image of the file is corrupted, or the file could not be recovered because "
               "the alternate copy or log was absent or corrupted.";
    case ERROR_REGISTRY_IO_FAILED:
        return "An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or "
               "write out, or flush, one of the files that contain the system's image of the registry.";
    case ERROR_KEY_DELETED:
        return "Illegal operation attempted on a registry key that has been marked for deletion.";
    case ERROR_NO_UNICODE_TRANSLATION:
        return "No mapping for the Unicode character exists in the target multi-byte code page.";
    case ERROR_OLD_WIN_VERSION:
        return "The specified program requires a newer version of Windows.";
    case ERROR_NO_ASSOCIATION:
        return "No application is associated with the specified file for this operation.";
    case ERROR_CANCELLED:
        return "The operation was canceled by the user.";
    case ERROR_UNSUPPORTED_TYPE:
        return "Data of this type is not supported.";
    // HRESULT cases are cast to DWORD so they share one switch with the Win32 codes. Every HRESULT
    // listed has its top bit set and every Win32 code above is small, so the two ranges never
    // meet. E_INVALIDARG is the wrapped form of ERROR_INVALID_PARAMETER and carries the same text,
    // found here on the first lookup.
    case static_cast<DWORD>(E_INVALIDARG):
        return "The parameter is incorrect.";
    // Crypto provider and certificate codes are already HRESULTs, so only the exact 32-bit value
    // matches. They never go through the low-word retry.
    case static_cast<DWORD>(NTE_BAD_UID):
        return "Bad UID.";
    case static_cast<DWORD>(NTE_BAD_KEY):
        return "Bad Key.";
    case static_cast<DWORD>(NTE_BAD_FLAGS):
        return "Invalid flags specified.";
    case static_cast<DWORD>(NTE_BAD_TYPE):
        return "Invalid type specified.";
    case static_cast<DWORD>(NTE_BAD_PUBLIC_KEY):
        return "Provider's public key is invalid.";
    case static_cast<DWORD>(NTE_BAD_KEYSET):
        return "Keyset does not exist";
    case static_cast<DWORD>(NTE_PROV_TYPE_NOT_DEF):
        return "Provider type not defined.";
    case static_cast<DWORD>(NTE_PROV_TYPE_ENTRY_BAD):
        return "Provider type as registered is invalid.";
    case static_cast<DWORD>(NTE_KEYSET_NOT_DEF):
        return "The keyset is not defined.";
    case static_cast<DWORD>(NTE_PROV_TYPE_NO_MATCH):
        return "Provider type does not match registered value.";
    case static_cast<DWORD>(NTE_SILENT_CONTEXT):
        return "Provider could not perform the action since the context was acquired as silent.";
    case static_cast<DWORD>(CRYPT_E_NOT_FOUND):
        return "Cannot find object or property.";
    case static_cast<DWORD>(CRYPT_E_EXISTS):
        return "The object or property already exists.";
    case static_cast<DWORD>(CRYPT_E_NO_KEY_PROPERTY):
        return "Cannot find the certificate and private key for decryption.";
    case static_cast<DWORD>(CRYPT_E_ASN1_EOD):
        return "ASN1 unexpected end of data.";
    case static_cast<DWORD>(CRYPT_E_ASN1_CORRUPT):
        return "ASN1 corrupted data.";
    case static_cast<DWORD>(CRYPT_E_ASN1_BADTAG):
        return "ASN1 bad tag value met.";
    case 0x80100001u: // SCARD_F_INTERNAL_ERROR
        return "An internal consistency check failed.";
    case 0x80100004u: // SCARD_E_INVALID_PARAMETER
        return "One or more of the supplied parameters could not be properly interpreted.";
    case 0x80100006u: // SCARD_E_NO_MEMORY
        return "Not enough memory available to complete this command.";
    case 0x80100008u: // SCARD_E_INSUFFICIENT_BUFFER
        return "The data buffer to receive returned data is too small for the returned data.";
    case 0x80100009u: // SCARD_E_UNKNOWN_READER
        return "The specified reader name is not recognized.";
    case 0x8010000Au: // SCARD_E_TIMEOUT
        return "The user-specified timeout value has expired.";
    case 0x8010000Bu: // SCARD_E_SHARING_VIOLATION
        return "The smart card cannot be accessed because of other connections outstanding.";
    case 0x8010000Cu: // SCARD_E_NO_SMARTCARD
        return "The operation requires a Smart Card, but no Smart Card is currently in the device.";
    case 0x8010000Fu: // SCARD_E_PROTO_MISMATCH
        return "The requested protocols are incompatible with the protocol currently in use with the smart card.";
    case 0x80100017u: // SCARD_E_READER_UNAVAILABLE
        return "The specified reader is not currently available for use.";
    case 0x8010001Du: // SCARD_E_NO_SERVICE
        return "The Smart Card Resource Manager is not running.";
    case 0x8010001Eu: // SCARD_E_SERVICE_STOPPED
        return "The Smart Card Resource Manager has shut down.";
    case 0x8010002Eu: // SCARD_E_NO_READERS_AVAILABLE
        return "Cannot find a smart card reader.";
    case 0x80100066u: // SCARD_W_UNRESPONSIVE_CARD
        return "The smart card is not responding to a reset.";
    case 0x80100069u: // SCARD_W_REMOVED_CARD
        return "The smart card has been removed, so that further communication is not possible.";
    // This is a plain code below 0x10000, so the wrapped form 0x80070020 also reaches it through
    // the second lookup in FormatMessageA.
    case 32: // ERROR_SHARING_VIOLATION, also what ShellExecute answers for a missing library
        return "The process cannot access the file because it is being used by another process.";
    case 0x80004002u: // E_NOINTERFACE
        return "No such interface supported";
    case 0x80004003u: // E_POINTER
        return "Invalid pointer";
    case 0x80004005u: // E_FAIL
        return "Unspecified error";
    // The high word here is 0x8001, not 0x8007, so the wrapped-status retry would never find it.
    // It needs its own case, as do the other COM codes below.
    case 0x80010106u: // RPC_E_CHANGED_MODE
        return "Cannot change thread mode after it is set.";
    case 0x80040110u: // CLASS_E_NOAGGREGATION
        return "Class does not support aggregation (or class object is remote)";
    // This is the code CreateShellWindows returns when the desktop shell is absent or the context
    // lacks CLSCTX_LOCAL_SERVER.
    case 0x80040154u: // REGDB_E_CLASSNOTREG
        return "Class not registered";
    case 0x800401F0u: // CO_E_NOTINITIALIZED
        return "CoInitialize has not been called.";
    // An unknown code gives no text rather than a generic one, which lets the caller try the
    // wrapped-status form.
    default:
        return nullptr;
    }
}

} // namespace

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*)
{
    // Without FORMAT_MESSAGE_FROM_SYSTEM there is no text at all, so such a call falls straight to
    // the not-found error. For example, 0x80070002 misses the table, its high word is 0x8007, and
    // the retry with 0x0002 yields the file-not-found text.
    const char* text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? MessageOf(messageId) : nullptr;
    // A Windows status wrapped as an HRESULT reads as the status.
    if (!text && (flags & FORMAT_MESSAGE_FROM_SYSTEM) && (messageId & 0xFFFF0000u) == 0x80070000u)
        text = MessageOf(messageId & 0xFFFFu);
    // The text check comes first. A code with no text gives ERROR_MR_MID_NOT_FOUND whether or not
    // a buffer was given, and only a found text with a null buffer is a parameter error.
    if (!text || !buffer) {
        SetLastError(text ? ERROR_INVALID_PARAMETER : 317); // ERROR_MR_MID_NOT_FOUND
        return 0;
    }
    // The system ends its texts with a line break.
    const int written = std::snprintf(buffer, size, "%s\r\n", text);
    // snprintf returns the length it wanted, not what fit. Take "Access is denied.": it is 17
    // characters, so written is 19, and a size of 19 fails because the terminator needs a
    // twentieth byte. A size of 0 fails the same way. On this path the buffer may hold a
    // truncated, terminated string, but the return is still 0.
    if (written < 0 || static_cast<DWORD>(written) >= size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The count excludes the terminating null. In the example above, any buffer of 20 bytes or
    // more yields 19.
    return static_cast<DWORD>(written);
}
