#include "platform/FindSysPath.h"

#include "platform/SystemError.h"

#include "platform/SystemPath.h"

#include "core/Log.h"
#include "core/RelativePath.h"
#include "core/TextEncoding.h"

#include <system_error>
#include <vector>

namespace Veridock::Platform {

namespace fs = std::filesystem;

namespace {

// A candidate that cannot be examined or listed counts as absent; the reason goes to the log.
bool IsNonEmptyFolder(const fs::path& candidate)
{
    std::error_code ec;
    const fs::file_status status = fs::status(candidate, ec);
    if (status.type() == fs::file_type::not_found)
        return false;
    if (ec) {
        LogLibraryError("FindSysPath", ec);
        return false;
    }
    fs::directory_iterator entries(candidate, ec);
    if (ec) {
        LogLibraryError("FindSysPath", ec);
        return false;
    }
    return entries != fs::directory_iterator();
}

} // namespace

fs::path FindSysPath(const std::wstring& relative)
{
    // The path comes from the configuration and what it finds may be started elevated: it names a
    // folder below Program Files, never one elsewhere.
    std::vector<std::wstring> elements;
    std::string reason;
    if (relative.empty() || !Core::SplitRelativePath(relative, elements, reason)) {
        Core::Log("FindSysPath: refused \"" + Core::PathToUtf8(PathFromWide(relative)) +
                      "\": " + (relative.empty() ? std::string("is empty") : reason),
                  Core::LogLevel::Error, true);
        return {};
    }
    for (const wchar_t* base : {L"C:\\Program Files", L"C:\\Program Files (x86)"}) {
        const fs::path candidate = SystemPath(PathFromWide(JoinWindowsPath(base, relative)));
        if (IsNonEmptyFolder(candidate)) {
            Core::Log("FindSysPath: found \"" + Core::PathToUtf8(candidate) + "\"", Core::LogLevel::Trace, true);
            return candidate;
        }
    }
    Core::Log("FindSysPath: did not found \"" + Core::PathToUtf8(PathFromWide(relative)) + "\"", Core::LogLevel::Trace,
              true);
    return {};
}

} // namespace Veridock::Platform
