// The Windows Installer on the wixl fixture packages: a package copied below the user's local
// application data and named by its Windows path installs, leaves its Uninstall entry and its file,
// and a missing or damaged package is answered with the documented codes.
#include "ShellCase.h"

#include <msi.h>
#include <shlobj.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using namespace Veridock::Test;

// The build's fixture packages: a host folder on Linux, a Windows path (drive Z:) under Wine.
fs::path FixturePackage(const std::string& name)
{
    const char* folder = std::getenv("VERIDOCK_FIXTURE_PACKAGES");
    if (!folder)
        throw std::runtime_error("VERIDOCK_FIXTURE_PACKAGES names no folder");
    return fs::path(folder) / name;
}

enum class Copy { Whole, Truncated, None };

// The package as the installer sees it: a copy on the machine, whole or cut to a third.
std::wstring Placed(const std::string& name, Copy copy)
{
    const std::wstring path = CaseFolder() + L"\\Packages\\" + Widen(name);
    fs::create_directories(FileOf(CaseFolder() + L"\\Packages"));
    if (copy == Copy::Whole) {
        fs::copy_file(FixturePackage(name), FileOf(path), fs::copy_options::overwrite_existing);
    } else if (copy == Copy::Truncated) {
        std::ifstream whole(FixturePackage(name), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        EXPECT_GT(bytes.size(), 3u);
        std::ofstream(FileOf(path), std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 3);
    }
    return path;
}

std::string UninstallValue(const std::string& productCode, const char* name)
{
    const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productCode;
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS)
        return "<no key>";
    char buffer[512] = {};
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    const LONG status = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return "<no value>";
    return std::string(buffer);
}

std::wstring ProgramFiles()
{
    WCHAR folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder)))
        throw std::runtime_error("no program files folder");
    return folder;
}

const char kCsp[] = "cryptopro-csp.msi";
const char kCspCode[] = "{5F2D9B40-6A43-4A2C-9C3E-7A1F0E1C0000}";

struct InstallCase
{
    const char* name;
    bool installedBefore;
    std::string package;
    Copy copy;
    UINT expected;
    const char* wineDiffers; // what Windows does where Wine answers otherwise
};

// A failure names its row, not the bytes of it.
void PrintTo(const InstallCase& c, std::ostream* out)
{
    *out << c.name;
}

class InstallerCases : public testing::TestWithParam<InstallCase>
{
};

TEST_P(InstallerCases, AnswerAsWindows)
{
    const InstallCase& c = GetParam();
    if (c.wineDiffers) {
        VERIDOCK_SKIP_UNDER_WINE(c.wineDiffers);
    }
    if (c.installedBefore) {
        ASSERT_EQ(MsiInstallProductW(Placed(kCsp, Copy::Whole).c_str(), L""), static_cast<UINT>(ERROR_SUCCESS));
    }
    const std::wstring package = Placed(c.package, c.copy);
    EXPECT_EQ(MsiInstallProductW(package.c_str(), L""), c.expected);
    if (c.expected != ERROR_SUCCESS)
        return;
    EXPECT_EQ(UninstallValue(kCspCode, "DisplayName"), ToAnsi(Widen("КриптоПро CSP")));
    EXPECT_EQ(UninstallValue(kCspCode, "DisplayVersion"), "5.0.12000");
    const fs::path file = FileOf(ProgramFiles() + L"\\Crypto Pro\\CSP\\cpconfig.cpl");
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
}

INSTANTIATE_TEST_SUITE_P(
    Packages, InstallerCases,
    testing::Values(
        InstallCase{"Installs", false, kCsp, Copy::Whole, ERROR_SUCCESS, nullptr},
        // An installed product with no REINSTALL asked for: nothing to do, and that is success.
        InstallCase{"SamePackageAgain", true, kCsp, Copy::Whole, ERROR_SUCCESS, nullptr},
        InstallCase{"Missing", false, "absent.msi", Copy::None, ERROR_INSTALL_PACKAGE_OPEN_FAILED,
                    "answers 1619 (ERROR_INSTALL_PACKAGE_OPEN_FAILED) for a package that does not exist"},
        InstallCase{"Truncated", false, "reboot.msi", Copy::Truncated, ERROR_INSTALL_PACKAGE_INVALID,
                    "answers 1620 (ERROR_INSTALL_PACKAGE_INVALID) for a damaged package"}),
    [](const testing::TestParamInfo<InstallCase>& info) { return info.param.name; });

} // namespace
