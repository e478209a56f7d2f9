#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// The system's English texts for the codes this machine produces.
const char* MessageOf(DWORD code)
{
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
    case ERROR_BROKEN_PIPE:
        return "The pipe has been ended.";
    case ERROR_INSUFFICIENT_BUFFER:
        return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME:
        return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_BAD_PATHNAME:
        return "The specified path is invalid.";
    case ERROR_BUSY:
        return "The requested resource is in use.";
    case ERROR_BAD_EXE_FORMAT:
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
    default:
        return nullptr;
    }
}

} // namespace

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*)
{
    const char* text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? MessageOf(messageId) : nullptr;
    if (!text || !buffer) {
        SetLastError(text ? ERROR_INVALID_PARAMETER : 317); // ERROR_MR_MID_NOT_FOUND
        return 0;
    }
    // The system ends its texts with a line break.
    const int written = std::snprintf(buffer, size, "%s\r\n", text);
    if (written < 0 || static_cast<DWORD>(written) >= size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return static_cast<DWORD>(written);
}
