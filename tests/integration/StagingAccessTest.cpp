// The run's downloads folder on the emulated machine: folders planted or prepared by someone else
// refused, what a process of the user that is not elevated may do in it, and an installer that such
// a process tries to swap between its hash and its start.
#include "TestMachine.h"

#include "platform/Package.h"
#include "platform/SystemPath.h"

#include "core/FileDigest.h"
#include "core/GlobalSettings.h"
#include "core/TextEncoding.h"
#include "platform/StagingFolder.h"
#include "support/DevServerProcess.h"
#include "support/NoQuestions.h"
#include "support/PackageServices.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>

namespace {

namespace fs = std::filesystem;
using Veridock::Platform::CreateStagingFolder;
using Veridock::Test::TestMachine;

const char kGuid[] = "{5B0C1E7A-2D47-4F1E-9C3B-7E21A9D4C680}";

std::string Read(const fs::path& file)
{
    std::ifstream stream(file);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Runs what follows with the token of a process that the user started without elevation.
// winshim reads that from the hidden environment entry its process start gives such a process.
class LimitedToken
{
public:
    LimitedToken() { putenv(entry); }
    ~LimitedToken()
    {
        char** last = environ;
        while (*last)
            ++last;
        for (char** at = environ; *at; ++at)
            if (*at == entry) {
                *at = *--last;
                *last = nullptr;
                break;
            }
    }

private:
    static inline char entry[] = "=WinShimToken=limited";
};

// A folder made through the API with the given SDDL (empty: inherited from its parent only).
bool MakeFolder(const std::wstring& path, const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!sddl.empty() &&
        !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    const BOOL made = CreateDirectoryW(path.c_str(), descriptor ? &attributes : nullptr);
    LocalFree(descriptor);
    return made;
}

class StagingFolderTest : public testing::Test
{
protected:
    std::vector<std::string> Errors() { return log.NewRecords("ERROR"); }
    fs::path ProgramData() const { return machine.DriveC() / "ProgramData"; }

    Veridock::Test::LogCapture log;
    TestMachine machine;
};

TEST_F(StagingFolderTest, FoldersThatSomeoneElseCouldChangeAreRefused)
{
    const fs::path elsewhere = machine.DriveC() / "Users/ivan/AppData/Local/Temp/elsewhere";
    fs::create_directories(elsewhere);
    const std::string programData = "C:\\ProgramData";
    const struct
    {
        const char* name;
        std::function<void()> plant;
        std::string refusal; // after "refused \""
    } cases[] = {
        {"Veridock is a link to a user's folder",
         [&] { fs::create_directory_symlink(elsewhere, ProgramData() / "Veridock"); },
         programData + "\\Veridock\": it is a reparse point (a link to another place)"},
        {"Staging is a link to a user's folder",
         [&] {
             ASSERT_TRUE(MakeFolder(L"C:\\ProgramData\\Veridock", L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"));
             fs::create_directory_symlink(elsewhere, ProgramData() / "Veridock/Staging");
         },
         programData + "\\Veridock\\Staging\": it is a reparse point (a link to another place)"},
        {"Veridock made first by the user, not elevated",
         [&] {
             LimitedToken user;
             ASSERT_TRUE(MakeFolder(L"C:\\ProgramData\\Veridock", L""));
         },
         programData + "\\Veridock\": it belongs to S-1-5-21-"},
        {"Staging made by an administrator with a list that lets users write",
         [&] {
             ASSERT_TRUE(MakeFolder(L"C:\\ProgramData\\Veridock", L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"));
             ASSERT_TRUE(MakeFolder(L"C:\\ProgramData\\Veridock\\Staging", L"D:P(A;OICI;FA;;;BA)(A;OICI;0x116;;;BU)"));
         },
         programData + "\\Veridock\\Staging\": its access list lets S-1-5-32-545 change it"},
        {"Veridock made by an administrator, inheriting ProgramData's list (users may add folders)",
         [&] { ASSERT_TRUE(MakeFolder(L"C:\\ProgramData\\Veridock", L"")); },
         programData + "\\Veridock\": its access list lets S-1-5-32-545 change it"},
        {"Veridock is a file", [&] { std::ofstream(ProgramData() / "Veridock") << "x"; },
         programData + "\\Veridock\": it is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ProgramData() / "Veridock");
        c.plant();
        log.NewLines();
        EXPECT_TRUE(CreateStagingFolder(kGuid).empty());
        const std::vector<std::string> errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
        EXPECT_EQ(errors[0].rfind("Veridock::Platform::StagingFolder: refused \"" + c.refusal, 0), 0u) << errors[0];
        EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing lands behind the link";
    }
    // Nothing planted: the folder is made, and a download without one refuses to guess a place.
    fs::remove_all(ProgramData() / "Veridock");
    EXPECT_FALSE(CreateStagingFolder(kGuid).empty()) << testing::PrintToString(Errors());
}

TEST_F(StagingFolderTest, OnlyAnElevatedTokenChangesWhatTheRunsFolderHolds)
{
    const fs::path run = CreateStagingFolder(kGuid);
    ASSERT_FALSE(run.empty());
    const std::wstring folder = Veridock::Platform::WindowsPath(run);
    std::ofstream(run / "setup.exe") << "downloaded";
    std::ofstream(run / "spare.exe") << "spare";
    const fs::path userFolder = machine.DriveC() / "Users/ivan/AppData/Roaming";
    std::ofstream(userFolder / "planted.exe") << "planted";
    const std::wstring planted = L"C:\\Users\\ivan\\AppData\\Roaming\\planted.exe";

    const struct
    {
        const char* name;
        std::function<BOOL()> attempt;
    } operations[] = {
        {"rename over the installer",
         [&] { return MoveFileExW(planted.c_str(), (folder + L"\\setup.exe").c_str(), MOVEFILE_REPLACE_EXISTING); }},
        {"open the installer for writing",
         [&] {
             const HANDLE file =
                 CreateFileW((folder + L"\\setup.exe").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             return file != INVALID_HANDLE_VALUE && CloseHandle(file);
         }},
        {"delete the installer", [&] { return DeleteFileW((folder + L"\\spare.exe").c_str()); }},
        {"create a file",
         [&] {
             const HANDLE file =
                 CreateFileW((folder + L"\\new.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
             return file != INVALID_HANDLE_VALUE && CloseHandle(file);
         }},
        {"create a folder", [&] { return CreateDirectoryW((folder + L"\\sub").c_str(), nullptr); }},
        {"rename the run's folder away",
         [&] { return MoveFileExW(folder.c_str(), L"C:\\ProgramData\\Veridock\\Staging\\moved", 0); }},
        {"remove the run's folder", [&] { return RemoveDirectoryW(folder.c_str()); }},
    };
    {
        LimitedToken user;
        for (const auto& operation : operations) {
            SetLastError(0);
            EXPECT_FALSE(operation.attempt()) << operation.name;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << operation.name;
        }
        // Not even the list can be read: users have no right at all there.
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        EXPECT_EQ(GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        nullptr, nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(Read(run / "setup.exe"), "downloaded");
    EXPECT_EQ(Read(run / "spare.exe"), "spare");
    EXPECT_FALSE(fs::exists(run / "new.exe"));
    EXPECT_FALSE(fs::exists(run / "sub"));

    // The elevated process (the wizard) may do each of them; the same calls are not simply refused.
    // The folder, renamed away by then, is removed once it is empty.
    for (const auto& operation : operations) {
        if (operation.name == std::string("remove the run's folder"))
            fs::remove_all(run.parent_path() / "moved"), fs::create_directory(run);
        EXPECT_TRUE(operation.attempt()) << operation.name << ": error " << GetLastError();
    }
    EXPECT_FALSE(fs::exists(run));
}

// A killed run leaves its folder; the next run removes it once it is a day old, never a younger one
// (another run may still be using it) and never its own.
TEST_F(StagingFolderTest, FoldersOfKilledRunsGoOnceADayOld)
{
    const fs::path earlier = CreateStagingFolder("{00000000-0000-0000-0000-00000000000A}");
    const fs::path recent = CreateStagingFolder("{00000000-0000-0000-0000-00000000000B}");
    ASSERT_FALSE(earlier.empty());
    ASSERT_FALSE(recent.empty());
    std::ofstream(earlier / "setup.msi") << "bytes";
    fs::last_write_time(earlier, fs::file_time_type::clock::now() - std::chrono::hours(25));
    fs::last_write_time(recent, fs::file_time_type::clock::now() - std::chrono::hours(23));
    const fs::path run = CreateStagingFolder(kGuid);
    ASSERT_FALSE(run.empty());
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_TRUE(fs::is_directory(recent));
    EXPECT_TRUE(fs::is_directory(run));
    EXPECT_TRUE(Errors().empty());
}

class StagingSwapTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        files = new Veridock::Test::TempDir;
        fs::copy_file(Veridock::Test::BuildDir() / "tests/fixtures/packages/vipnet-csp-setup.exe",
                      files->path() / "vipnet-csp-setup.exe");
        server = new Veridock::Test::DevServerProcess({"--files", files->path().string()});
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete files;
    }
    void SetUp() override
    {
        setenv("VERIDOCK_CA_FILE", server->caFile().c_str(), 1);
        // The program the intruder puts in place: it would leave its mark in launched.log.
        const fs::path planted = machine.DriveC() / "Users/ivan/AppData/Roaming/planted.exe";
        std::ofstream(planted) << "#!/bin/sh\necho \"planted $*\" >> \"$VERIDOCK_MACHINE/launched.log\"\n";
        fs::permissions(planted, fs::perms::owner_all);
    }

    Veridock::Platform::Package Vipnet()
    {
        Veridock::Platform::Package package(Veridock::Test::PackageServices());
        package.setPackageTag("VipnetCSP");
        package.setDisplayName("ViPNet CSP");
        package.setVersion("4.4");
        package.setDirectUrl(server->baseUrl() + "/files/vipnet-csp-setup.exe");
        package.setInstallerName("vipnet-csp-setup.exe");
        package.setInstallerFlags("/S /child=1");
        Veridock::Core::Sha256Digest digest{};
        EXPECT_TRUE(Veridock::Core::FileSha256(Veridock::Test::CoreServices().sha256,
                                               Veridock::Core::PathToWide(files->path() / "vipnet-csp-setup.exe"),
                                               digest));
        package.setInstallerSha256(Veridock::Core::DigestHex(digest));
        return package;
    }

    // The intruder, not elevated, on folder for the given seconds; its report.
    std::future<std::string> Intrude(const fs::path& folder, int seconds)
    {
        const std::string windowsFolder = Veridock::Core::PathToUtf8(Veridock::Platform::WindowsPath(folder));
        return std::async(std::launch::async, [=] {
            std::string output;
            Veridock::Test::RunTool({"/usr/bin/env", "=WinShimToken=limited",
                                     (Veridock::Test::BuildDir() / "tests/integration/staging_intruder").string(),
                                     windowsFolder, "vipnet-csp-setup.exe",
                                     "C:\\Users\\ivan\\AppData\\Roaming\\planted.exe", std::to_string(seconds)},
                                    &output);
            return output;
        });
    }

    static Veridock::Test::TempDir* files;
    static Veridock::Test::DevServerProcess* server;
    Veridock::Test::LogCapture log;
    TestMachine machine;
    Veridock::Test::NoQuestions questions;
};
Veridock::Test::TempDir* StagingSwapTest::files = nullptr;
Veridock::Test::DevServerProcess* StagingSwapTest::server = nullptr;

// Where the downloads lay before (the user's own folder), the same intruder swaps the hashed file.
TEST_F(StagingSwapTest, InTheUsersFolderTheIntruderSwapsTheHashedFile)
{
    const fs::path downloads = machine.DriveC() / "Users/ivan/AppData/Roaming/Veridock/Downloads";
    fs::create_directories(downloads);
    Veridock::Core::GlobalSettings::Instance().downloadsFolder() = downloads;
    Veridock::Platform::Package package = Vipnet();
    std::wstring path;
    ASSERT_EQ(package.PackageDownloading({}, questions, &path), 0);
    EXPECT_EQ(Intrude(downloads, 5).get(), "swapped\n");
    EXPECT_EQ(Read(downloads / "vipnet-csp-setup.exe").rfind("#!/bin/sh\necho \"planted", 0), 0u);
}

TEST_F(StagingSwapTest, InTheRunsFolderTheOriginalRunsAndTheSwapIsRefusedThroughout)
{
    const fs::path run = CreateStagingFolder(kGuid);
    ASSERT_FALSE(run.empty());
    Veridock::Core::GlobalSettings::Instance().downloadsFolder() = run;
    Veridock::Platform::Package package = Vipnet();
    // From before the download until after the installer and its child have ended.
    std::future<std::string> intruder = Intrude(run, 9);
    EXPECT_EQ(package.Installing({}, questions).status, Veridock::Core::Status::Success);
    const std::string report = intruder.get();
    // It found the installer there in many rounds and every attempt was refused as access denied.
    long present = 0;
    long refused = 0;
    unsigned long error = 0;
    ASSERT_EQ(std::sscanf(report.c_str(), "present %ld refused %ld error %lu", &present, &refused, &error), 3)
        << report;
    EXPECT_GT(present, 100) << report;
    EXPECT_EQ(refused, present);
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    // Only the downloaded installer ran (and its child registered the product).
    EXPECT_EQ(Read(machine.folder() / "launched.log"),
              "vipnet-csp-setup.exe /S /child=1\nvipnet-csp-setup.exe child done\n");
    EXPECT_EQ(package.Detection(), Veridock::Core::Status::Success);
    EXPECT_TRUE(fs::exists(machine.DriveC() / "Users/ivan/AppData/Roaming/planted.exe"));
}

} // namespace

namespace {

// Staging planted as a link: the run has no folder, and the install fails as a failed download does.
TEST_F(StagingSwapTest, WithoutItsFolderTheRunDownloadsAndRunsNothing)
{
    const fs::path elsewhere = machine.DriveC() / "Users/ivan/AppData/Local/Temp/elsewhere";
    fs::create_directories(elsewhere);
    ASSERT_TRUE(MakeFolder(L"C:\\ProgramData\\Veridock", L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"));
    fs::create_directory_symlink(elsewhere, machine.DriveC() / "ProgramData/Veridock/Staging");
    log.NewLines();
    Veridock::Core::GlobalSettings::Instance().downloadsFolder() = CreateStagingFolder(kGuid);
    EXPECT_TRUE(Veridock::Core::GlobalSettings::Instance().downloadsFolder().empty());
    Veridock::Platform::Package package = Vipnet();
    EXPECT_EQ(package.Installing({}, questions).status, Veridock::Core::Status::DownloadFailed);
    EXPECT_EQ(
        log.NewRecords("ERROR"),
        (std::vector<std::string>{"Veridock::Platform::StagingFolder: refused \"C:\\ProgramData\\Veridock\\Staging\": "
                                  "it is a reparse point (a link to another place)",
                                  "Veridock::Core::DirectDownloader::DownloadFile: failed: this run has no "
                                  "downloads folder"}));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(fs::exists(machine.folder() / "launched.log"));
    EXPECT_FALSE(fs::exists("vipnet-csp-setup.exe"));
}

} // namespace
