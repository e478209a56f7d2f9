#include "ShellCase.h"

#include "platform/SystemPath.h"

#include <shlobj.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace Veridock::Test {

namespace fs = std::filesystem;

std::wstring Widen(const std::string& utf8)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string ToAnsi(const std::wstring& wide)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string ansi(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(), size, nullptr, nullptr);
    return ansi;
}

fs::path FileOf(const std::wstring& windowsPath)
{
    return Platform::SystemPath(Platform::PathFromWide(windowsPath));
}

std::wstring CaseFolder()
{
    static const std::wstring folder = [] {
        WCHAR local[MAX_PATH] = {};
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                    local)))
            throw std::runtime_error("no local application data folder");
        const std::wstring made = std::wstring(local) + L"\\VeridockCases";
        std::error_code ec;
        fs::remove_all(FileOf(made), ec);
        fs::create_directories(FileOf(made));
        return made;
    }();
    return folder;
}

void PlaceCaseProgram(const std::wstring& windowsPath)
{
#ifdef _WIN32
    WCHAR self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path program = fs::path(self).parent_path() / "case_child.exe";
#else
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "case_child";
#endif
    const fs::path target = FileOf(windowsPath);
    fs::create_directories(target.parent_path());
    fs::copy_file(program, target, fs::copy_options::overwrite_existing);
}

std::string WaitForText(const std::wstring& windowsPath, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        std::ifstream in(FileOf(windowsPath), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (in && !text.str().empty())
            return text.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return {};
}

} // namespace Veridock::Test
