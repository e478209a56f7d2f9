#include "platform/CspHashTool.h"

#include "platform/CapturedProcess.h"
#include "platform/SystemError.h"
#include "platform/SystemPath.h"

#include "core/Log.h"

#include <cstring>

namespace Veridock::Platform {

namespace {

constexpr const char* kHashContext = "Veridock::Platform::CryptoProDownloader::GetSetupPkgHash";
constexpr DWORD kReadLimit = 4096;

std::wstring Widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

} // namespace

std::string CspToolHash(const std::filesystem::path& tool, const std::filesystem::path& file,
                        const std::string& algorithm)
{
    // Both paths quoted: a data folder under a user name with a space is an ordinary thing.
    const std::wstring verifier = WindowsPath(tool);
    std::wstring commandLine =
        L"\"" + verifier + L"\" -mk -alg " + Widen(algorithm) + L" \"" + WindowsPath(file) + L"\"";
    CapturedProcess run;
    if (!run.Start(verifier, std::move(commandLine))) {
        Core::LogSystemError(kHashContext, SystemError(static_cast<long>(run.Error())));
        return {};
    }
    run.WaitForInputIdle();
    // One read: the tool prints its hash first and is neither waited for nor ended.
    std::string output = run.ReadOnce(kReadLimit);
    output.resize(std::strlen(output.c_str()));
    const size_t lineEnd = output.find("\r\n");
    if (lineEnd != std::string::npos)
        output.resize(lineEnd);
    return output;
}

} // namespace Veridock::Platform
