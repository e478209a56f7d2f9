#pragma once
// The Shell Link Binary File Format (.lnk): a header, a LinkInfo with the target's local path,
// Unicode StringData and the terminal ExtraData block.

#include <cstdint>
#include <string>
#include <string_view>

namespace WinShim {

// Texts are UTF-8; the target is a Windows path such as "C:\Program Files\x.exe".
struct ShellLinkFile
{
    std::string target;
    std::string description;
    std::string relativePath;
    std::string workingDirectory;
    std::string arguments;
    std::string iconLocation;
    int32_t iconIndex = 0;
    uint32_t showCommand = 1; // SW_SHOWNORMAL
    uint16_t hotkey = 0;
    // What the target was when the link was made (zero when it did not exist).
    uint32_t fileAttributes = 0;
    uint64_t creationTime = 0; // FILETIME: 100-ns intervals since 1601-01-01 UTC
    uint64_t accessTime = 0;
    uint64_t writeTime = 0;
    uint32_t fileSize = 0;
    uint32_t driveSerial = 0;
};

// A target without a drive letter ("X:\") is written without LinkInfo, so it gets no target.
std::string EncodeShellLink(const ShellLinkFile& link);
// False, with the reason, for bytes that are not a whole shell link.
bool DecodeShellLink(std::string_view bytes, ShellLinkFile& link, std::string& error);

} // namespace WinShim
