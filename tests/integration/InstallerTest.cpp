// The Windows Installer stand-in over real packages built with wixl: result codes, what a package
// leaves in the registry and in drive_c, and that a refused or failed package leaves nothing.
#include "TestMachine.h"

#include "machine/HostPath.h"
#include "machine/MachineFolder.h"
#include "machine/RegistryStore.h"

#include <msi.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Veridock::Test::BuildDir;
using Veridock::Test::TempDir;
using Veridock::Test::TestMachine;

fs::path Package(const std::string& name)
{
    return BuildDir() / "tests/fixtures/packages" / name;
}

// Where the tests put packages on the machine: their input, not something an installation changes.
const char kPackages[] = "Packages";

// The installer reads only files of the machine: the package (and its cabinets) is copied there first
// and named by its Windows path. A package that does not exist keeps a name on the machine that does not exist either.
UINT Install(const fs::path& package, const std::string& commandLine = "")
{
    const fs::path folder = WinShim::DriveC(WinShim::CurrentMachine()) / kPackages;
    fs::create_directories(folder);
    std::error_code ec;
    fs::copy_file(package, folder / package.filename(), fs::copy_options::overwrite_existing, ec);
    // A package with an external cabinet needs it beside itself.
    for (fs::directory_iterator it(fs::absolute(package).parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".cab")
            fs::copy_file(it->path(), folder / it->path().filename(), fs::copy_options::skip_existing, ec);
    }
    const std::string narrow = std::string("C:\\") + kPackages + "\\" + package.filename().string();
    const std::wstring path(narrow.begin(), narrow.end());
    const std::wstring line(commandLine.begin(), commandLine.end());
    return MsiInstallProductW(path.c_str(), line.c_str());
}

// Every key and value of a machine's registry, and every file of its drive_c, as one text.
void DumpKey(WinShim::RegistryStore& store, WinShim::KeyId key, const std::string& path, std::ostringstream& out)
{
    std::vector<WinShim::RegistryValue> values;
    store.Values(key, values);
    out << path << "\n";
    for (const auto& value : values)
        out << "  " << value.name << " " << value.type << " " << value.data << "\n";
    std::vector<std::string> children;
    store.SubKeys(key, children);
    for (const std::string& child : children) {
        WinShim::KeyId sub = 0;
        if (store.Open(key, child, sub) == ERROR_SUCCESS)
            DumpKey(store, sub, path + "\\" + child, out);
    }
}

std::string MachineState(const TestMachine& machine)
{
    LONG status = 0;
    auto store = WinShim::RegistryStore::ForMachine(machine.folder(), status);
    std::ostringstream out;
    DumpKey(*store, WinShim::LocalMachineKey, "HKLM", out);
    DumpKey(*store, WinShim::CurrentUserKey, "HKCU", out);
    for (const auto& entry : fs::recursive_directory_iterator(machine.DriveC())) {
        if (entry.path().lexically_relative(machine.DriveC()).begin()->string() != kPackages)
            out << entry.path().string() << "\n";
    }
    return out.str();
}

// The ANSI functions speak the machine's code page; the tests write their texts in UTF-8.
std::string Recode(const std::string& text, UINT from, UINT to)
{
    if (text.empty())
        return text;
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<size_t>(
        MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), wide.data(), static_cast<int>(wide.size()))));
    std::string out(wide.size() * 4, '\0');
    out.resize(static_cast<size_t>(WideCharToMultiByte(to, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                                                       static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

// A string value (in UTF-8) read through the API, with the view flag given; empty with the status on
// failure.
std::string Read(HKEY root, const std::string& key, const std::string& name, REGSAM view = 0, LONG* status = nullptr)
{
    HKEY handle = nullptr;
    LONG result = RegOpenKeyExA(root, Recode(key, CP_UTF8, CP_ACP).c_str(), 0, KEY_READ | view, &handle);
    std::string text;
    if (result == ERROR_SUCCESS) {
        char buffer[1024] = {};
        DWORD size = sizeof buffer;
        DWORD type = 0;
        result = RegQueryValueExA(handle, Recode(name, CP_UTF8, CP_ACP).c_str(), nullptr, &type,
                                  reinterpret_cast<LPBYTE>(buffer), &size);
        if (result == ERROR_SUCCESS && type == REG_DWORD)
            text = std::to_string(*reinterpret_cast<DWORD*>(buffer));
        else if (result == ERROR_SUCCESS)
            text = Recode(std::string(buffer, size), CP_ACP, CP_UTF8);
        RegCloseKey(handle);
    }
    if (status)
        *status = result;
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

struct ResultCase
{
    const char* name;
    std::vector<std::string> before; // packages installed first
    std::string package;
    std::string commandLine;
    UINT expected;
};

class InstallerResult : public testing::TestWithParam<ResultCase>
{
};

TEST_P(InstallerResult, AnswersAsWindowsAndChangesTheMachineOnlyOnSuccess)
{
    const ResultCase& c = GetParam();
    TestMachine machine;
    for (const std::string& first : c.before)
        ASSERT_EQ(Install(Package(first)), ERROR_SUCCESS) << first;
    fs::path package = Package(c.package);
    TempDir scratch;
    if (c.package == "text.msi") {
        package = scratch / "text.msi";
        std::ofstream(package) << "This is not a Windows Installer package.\n";
    } else if (c.package == "libmsi-open-crash.msi") {
        package = Veridock::Test::SourceDir() / "tests/fuzz/corpus/msi_package" / c.package;
    } else if (c.package == "truncated.msi") {
        package = scratch / "truncated.msi";
        std::ifstream whole(Package("reboot.msi"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        std::ofstream(package, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    const std::string before = MachineState(machine);
    const UINT result = Install(package, c.commandLine);
    EXPECT_EQ(result, c.expected);
    const bool changes = c.expected == ERROR_SUCCESS || c.expected == ERROR_SUCCESS_REBOOT_REQUIRED;
    if (!changes) {
        EXPECT_EQ(MachineState(machine), before);
    } else if (c.before.empty()) {
        EXPECT_NE(MachineState(machine), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Packages, InstallerResult,
    testing::Values(
        ResultCase{"Installed", {}, "cryptopro-csp.msi", "", ERROR_SUCCESS},
        ResultCase{"RebootScheduled", {}, "reboot.msi", "", ERROR_SUCCESS_REBOOT_REQUIRED},
        ResultCase{"RebootSuppressed", {}, "reboot.msi", "REBOOT=ReallySuppress", ERROR_SUCCESS},
        ResultCase{"RebootForced", {}, "jc-webclient.msi", "REBOOT=Force", ERROR_SUCCESS_REBOOT_REQUIRED},
        ResultCase{
            "OtherVersionOfTheProduct", {"cryptopro-csp.msi"}, "cryptopro-csp-other.msi", "", ERROR_PRODUCT_VERSION},
        ResultCase{"SamePackageAgain", {"cryptopro-csp.msi"}, "cryptopro-csp.msi", "", ERROR_SUCCESS},
        ResultCase{"ErrorAction", {}, "failing.msi", "", ERROR_INSTALL_FAILURE},
        ResultCase{"Missing", {}, "missing.msi", "", ERROR_INSTALL_PACKAGE_OPEN_FAILED},
        ResultCase{"FolderInsteadOfAFile", {}, "", "", ERROR_INSTALL_PACKAGE_OPEN_FAILED},
        ResultCase{"TextFile", {}, "text.msi", "", ERROR_INSTALL_PACKAGE_INVALID},
        ResultCase{"Truncated", {}, "truncated.msi", "", ERROR_INSTALL_PACKAGE_INVALID},
        // libmsi crashes on this one; the reader helper dies of it, not the installing program.
        ResultCase{"CrashesTheReader", {}, "libmsi-open-crash.msi", "", ERROR_INSTALL_PACKAGE_INVALID},
        ResultCase{"OptionIsNoProperty", {}, "cadesplugin.msi", "/quiet", ERROR_INVALID_COMMAND_LINE},
        ResultCase{"UnclosedQuote", {}, "cadesplugin.msi", "SITE=\"open", ERROR_INVALID_COMMAND_LINE}),
    [](const testing::TestParamInfo<ResultCase>& info) { return info.param.name; });

TEST(Installer, SamePackageAgainChangesNothing)
{
    TestMachine machine;
    ASSERT_EQ(Install(Package("cryptopro-csp.msi")), ERROR_SUCCESS);
    const std::string once = MachineState(machine);
    EXPECT_EQ(Install(Package("cryptopro-csp.msi")), ERROR_SUCCESS);
    EXPECT_EQ(MachineState(machine), once);
}

struct EntryCase
{
    const char* name;
    std::string package;
    std::string productCode;
    bool is32Bit;
    std::string displayName;
    std::string version;
    std::string publisher;
    std::string location;
    std::string file; // a file the package leaves in its folder
};

class UninstallEntry : public testing::TestWithParam<EntryCase>
{
};

TEST_P(UninstallEntry, LiesInTheViewOfThePackagesBitness)
{
    const EntryCase& c = GetParam();
    TestMachine machine;
    ASSERT_EQ(Install(Package(c.package)), ERROR_SUCCESS);
    const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + c.productCode;
    const REGSAM view = c.is32Bit ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, "DisplayName", view), c.displayName);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, "DisplayVersion", view), c.version);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, "Publisher", view), c.publisher);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, "InstallLocation", view), c.location);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, "WindowsInstaller", view), "1");
    // The other view does not hold it.
    LONG status = 0;
    Read(HKEY_LOCAL_MACHINE, key, "DisplayName", c.is32Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY, &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    // The explicit 32-bit path names the same key as the 32-bit view.
    const std::string explicit32 =
        "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + c.productCode;
    Read(HKEY_LOCAL_MACHINE, explicit32, "DisplayName", 0, &status);
    EXPECT_EQ(status, c.is32Bit ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    const fs::path file = WinShim::HostPath(c.location + c.file);
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
}

INSTANTIATE_TEST_SUITE_P(
    Packages, UninstallEntry,
    testing::Values(EntryCase{"Csp64", "cryptopro-csp.msi", "{5F2D9B40-6A43-4A2C-9C3E-7A1F0E1C0000}", false,
                              "КриптоПро CSP", "5.0.12000", "Компания КРИПТО-ПРО",
                              "C:\\Program Files\\Crypto Pro\\CSP\\", "cpconfig.cpl"},
                    EntryCase{"Plugin32", "cadesplugin.msi", "{5F2D9B40-6A43-4A2C-9C3E-7A1F0E1C0100}", true,
                              "КриптоПро ЭЦП Browser plug-in", "2.0.14", "Компания КРИПТО-ПРО",
                              "C:\\Program Files (x86)\\Crypto Pro\\CAdES Browser Plug-in\\", "npcades.dll"},
                    EntryCase{"JaCartaApplicationFolder", "jacarta-client.msi",
                              "{5F2D9B40-6A43-4A2C-9C3E-7A1F0E1C0400}", false, "Единый Клиент JaCarta", "3.1.0.0",
                              "Аладдин Р.Д.", "C:\\Program Files\\Aladdin R.D.\\JaCarta\\", "JaCartaUC.exe"},
                    EntryCase{"RutokenControlPanel", "rutoken-drivers.msi", "{5F2D9B40-6A43-4A2C-9C3E-7A1F0E1C0200}",
                              false, "Драйверы Рутокен", "4.15.1.0", "Компания Актив",
                              "C:\\Program Files\\Aktiv Co\\Rutoken Drivers\\",
                              "rtControl_Panel\\rtcontrol_panel.exe"}),
    [](const testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

TEST(Installer, NewProductCodeInstallsBesideTheOlderVersion)
{
    TestMachine machine;
    ASSERT_EQ(Install(Package("cadesplugin.msi")), ERROR_SUCCESS);
    ASSERT_EQ(Install(Package("cadesplugin-next.msi")), ERROR_SUCCESS);
    const std::string base = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    EXPECT_EQ(
        Read(HKEY_LOCAL_MACHINE, base + "{5F2D9B40-6A43-4A2C-9C3E-7A1F0E1C0100}", "DisplayVersion", KEY_WOW64_32KEY),
        "2.0.14");
    EXPECT_EQ(
        Read(HKEY_LOCAL_MACHINE, base + "{5F2D9B40-6A43-4A2C-9C3E-7A1F0E1C0110}", "DisplayVersion", KEY_WOW64_32KEY),
        "2.0.15");
}

TEST(Installer, CspRegistersItsProviderAnd32BitParameters)
{
    TestMachine machine;
    ASSERT_EQ(Install(Package("cryptopro-csp.msi")), ERROR_SUCCESS);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE,
                   "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Crypto-Pro GOST R 34.10-2012 "
                   "Cryptographic Service Provider",
                   "Type"),
              "80");
    // A 32-bit component of a 64-bit package writes through the 32-bit view.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\Crypto Pro\\Cryptography\\CurrentVersion\\Parameters",
                   "Version"),
              "5.0.12000");
    LONG status = 0;
    Read(HKEY_LOCAL_MACHINE, "SOFTWARE\\Crypto Pro\\Cryptography\\CurrentVersion\\Parameters", "Version", 0, &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
}

TEST(Installer, RegistryRowsResolveTheirFormsAndTheCommandLineOverrides)
{
    TestMachine machine;
    ASSERT_EQ(Install(Package("registry-forms.msi"), "SITE=\"https://a b.example\" UNUSED=1"), ERROR_SUCCESS);
    const std::string key = "SOFTWARE\\Veridock Tests\\Forms";
    const std::string folder = "C:\\Program Files (x86)\\Veridock Tests\\Registry Forms\\";
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, "Folder", KEY_WOW64_32KEY), folder);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, "Site", KEY_WOW64_32KEY), "https://a b.example");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, "Count", KEY_WOW64_32KEY), "42");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, key, "Product", KEY_WOW64_32KEY), "Registry Forms 2.5.1");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Veridock Tests\\Forms", "File"), folder + "readme.txt");

    HKEY handle = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &handle), ERROR_SUCCESS);
    char list[256] = {};
    DWORD size = sizeof list;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(handle, "List", nullptr, &type, reinterpret_cast<LPBYTE>(list), &size), ERROR_SUCCESS);
    RegCloseKey(handle);
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    const char expected[] = "a\0https://a b.example\0c\0";
    EXPECT_EQ(std::string(list, size), std::string(expected, sizeof expected));

    // Root -1 is HKEY_LOCAL_MACHINE for a per-machine package; root 0 its shared Classes key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &handle), ERROR_SUCCESS);
    char expandable[256] = {};
    size = sizeof expandable;
    ASSERT_EQ(RegQueryValueExA(handle, "MachineOrUser", nullptr, &type, reinterpret_cast<LPBYTE>(expandable), &size),
              ERROR_SUCCESS);
    RegCloseKey(handle);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_STREQ(expandable, "C:\\Program Files (x86)\\x");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.vdtest", ""), "VeridockTest.Document");

    // The file came out of the cabinet that lies beside the package.
    std::ifstream readme(WinShim::HostPath(folder + "readme.txt"));
    std::string text;
    std::getline(readme, text);
    EXPECT_EQ(text, "Fixture file installed by a test package.");
}

std::string MultiString(HKEY root, const std::string& key, const std::string& name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return "<no key>";
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    const LONG status =
        RegQueryValueExA(handle, name.c_str(), nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS ? std::string(buffer, size) : "<no value>";
}

TEST(Installer, MultiStringsAppendAndPrependToWhatIsStored)
{
    TestMachine machine;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Veridock Tests\\Forms", &key), ERROR_SUCCESS);
    const char appended[] = "y\0z\0";
    const char prepended[] = "q\0";
    RegSetValueExA(key, "Appended", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(appended), sizeof appended);
    RegSetValueExA(key, "Prepended", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(prepended), sizeof prepended);
    RegCloseKey(key);
    ASSERT_EQ(Install(Package("registry-forms.msi")), ERROR_SUCCESS);
    // An entry the package adds again moves to where the package puts it.
    EXPECT_EQ(MultiString(HKEY_CURRENT_USER, "Software\\Veridock Tests\\Forms", "Appended"),
              std::string("z\0x\0y\0\0", 7));
    EXPECT_EQ(MultiString(HKEY_CURRENT_USER, "Software\\Veridock Tests\\Forms", "Prepended"),
              std::string("p\0q\0\0", 5));
}

TEST(Installer, PerUserInstallationWritesTheCurrentUsersKeys)
{
    TestMachine machine;
    ASSERT_EQ(Install(Package("registry-forms.msi"), "ALLUSERS="), ERROR_SUCCESS);
    const std::string entry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                              "{5F2D9B40-6A43-4A2C-9C3E-7A1F0E1C0800}";
    EXPECT_EQ(Read(HKEY_CURRENT_USER, entry, "DisplayName"), "Registry Forms");
    LONG status = 0;
    Read(HKEY_LOCAL_MACHINE, entry, "DisplayName", KEY_WOW64_32KEY, &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    // Roots -1 and 0 follow the installation to the current user.
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Veridock Tests\\Forms", "MachineOrUser"),
              "C:\\Program Files (x86)\\x");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Classes\\.vdtest", ""), "VeridockTest.Document");
}

TEST(Installer, PackageForAnotherProcessorIsRefused)
{
    TestMachine machine;
    TempDir scratch;
    const fs::path package = scratch / "arm64.msi";
    fs::copy_file(Package("reboot.msi"), package);
    ASSERT_EQ(Veridock::Test::RunTool({"/usr/bin/msibuild", package.string(), "-s", "Reboot Fixture", "Veridock Tests",
                                       "Arm64;1033", "{5F2D9B40-6A43-4A2C-9C3E-7A1F0E1C0999}"}),
              0);
    const std::string before = MachineState(machine);
    EXPECT_EQ(Install(package), ERROR_INSTALL_PLATFORM_UNSUPPORTED);
    EXPECT_EQ(MachineState(machine), before);
}

TEST(Installer, OneInstallationAtATimePerMachine)
{
    TestMachine machine;
    const int held = open((machine.folder() / ".msi-execute.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_EQ(Install(Package("reboot.msi")), ERROR_INSTALL_ALREADY_RUNNING);
    close(held);
    EXPECT_EQ(Install(Package("reboot.msi")), ERROR_SUCCESS_REBOOT_REQUIRED);
}

TEST(Installer, FailureWhilePlacingFilesTakesTheRegistryBack)
{
    TestMachine machine;
    // A file where the package wants its folder: the folder cannot be made.
    const fs::path blocker = machine.DriveC() / "Program Files (x86)" / "Reboot Fixture";
    fs::create_directories(blocker.parent_path());
    std::ofstream(blocker) << "in the way";
    const std::string before = MachineState(machine);
    EXPECT_EQ(Install(Package("reboot.msi")), ERROR_INSTALL_FAILURE);
    EXPECT_EQ(MachineState(machine), before);
}

TEST(Installer, PerMachinePackageOnAMachineWithoutElevationFails)
{
    auto facts = TestMachine::DefaultFacts();
    facts.elevated = false;
    TestMachine machine(facts);
    const std::string before = MachineState(machine);
    EXPECT_EQ(Install(Package("reboot.msi")), ERROR_INSTALL_FAILURE);
    EXPECT_EQ(MachineState(machine), before);
}

TEST(Installer, InternalUiLevelIsKeptPerProcess)
{
    EXPECT_EQ(MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr), INSTALLUILEVEL_DEFAULT);
    EXPECT_EQ(MsiSetInternalUI(INSTALLUILEVEL_DEFAULT, nullptr), INSTALLUILEVEL_NONE);
    EXPECT_EQ(MsiSetInternalUI(static_cast<INSTALLUILEVEL>(9), nullptr), INSTALLUILEVEL_NOCHANGE);
    EXPECT_EQ(MsiSetInternalUI(INSTALLUILEVEL_NOCHANGE, nullptr), INSTALLUILEVEL_DEFAULT);
}

TEST(Installer, MachineToolInstallsAndListsWhatIsLeft)
{
    TestMachine machine;
    const std::string tool = Veridock::Test::MachineTool().string();
    std::string output;
    EXPECT_EQ(Veridock::Test::RunTool({tool, "install", Package("jacarta-client.msi").string()}, &output), 0);
    EXPECT_EQ(output, "0\n");
    EXPECT_EQ(Veridock::Test::RunTool({tool, "install", Package("failing.msi").string()}, &output), 1);
    EXPECT_EQ(output, "1603\n");
    EXPECT_EQ(
        Veridock::Test::RunTool({tool, "install", Package("reboot.msi").string(), "REBOOT=ReallySuppress"}, &output),
        0);
    EXPECT_EQ(output, "0\n");
    EXPECT_EQ(Veridock::Test::RunTool({tool, "installed"}, &output), 0);
    EXPECT_EQ(output, "Единый Клиент JaCarta\t3.1.0.0\tC:\\Program Files\\Aladdin R.D.\\JaCarta\\\n"
                      "Reboot Fixture\t1.0.0\tC:\\Program Files (x86)\\Reboot Fixture\\\n");
}

} // namespace
