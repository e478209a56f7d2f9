// The verification steps one by one: what is read from the tool, how it is started, and what
// happens when the tool cannot be written or the machine's root store cannot be changed.
#include "TestMachine.h"

#include "machine/MachineFolder.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "platform/CryptoProDownloader.h"
#include "resources/Resources.h"

#include "core/GlobalSettings.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <fstream>

using namespace Veridock;
namespace fs = std::filesystem;

namespace {

// Points the downloads folder (where the verifier is dropped) at a fresh folder of the machine whose
// name has a space, for one test.
class DataFolder
{
public:
    DataFolder() : previous(Core::GlobalSettings::Instance().downloadsFolder())
    {
        profile = WinShim::DriveC(WinShim::CurrentMachine()) / "Users" / "Anna Maria";
        folder = profile / "AppData" / "Roaming" / "Veridock";
        fs::create_directories(folder);
        Core::GlobalSettings::Instance().downloadsFolder() = folder;
    }
    ~DataFolder()
    {
        Core::GlobalSettings::Instance().downloadsFolder() = previous;
        std::error_code ec;
        fs::remove_all(profile, ec);
    }

    // A shell script in the verifier's place.
    void PlaceTool(const std::string& body) const
    {
        const fs::path tool = Platform::CryptoProDownloader::VerifierPath();
        std::ofstream(tool, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(tool, fs::perms::owner_all);
    }

    fs::path profile;
    fs::path folder;
    fs::path previous;
};

} // namespace

TEST(CspVerifier, FirstLineOfOneReadIsTheHash)
{
    DataFolder data;
    const fs::path file = data.folder / "csp setup.exe";
    std::ofstream(file) << "x";
    struct Row
    {
        const char* script;
        std::string hash;
    };
    const Row rows[] = {
        {"printf 'ABCD\\r\\nmore text\\r\\n'", "ABCD"},
        {"printf 'ABCD'", "ABCD"},
        {"printf 'AB\\nCD\\r\\n'", "AB\nCD"},
        {"printf 'AB\\000CD\\r\\n'", "AB"},
        {"printf ' abcd \\r\\n'", " abcd "},
        {"exit 3", ""},
        {"head -c 5000 /dev/zero | tr '\\000' A", std::string(4096, 'A')},
    };
    Platform::CryptoProDownloader downloader;
    for (const Row& row : rows) {
        data.PlaceTool(row.script);
        EXPECT_EQ(downloader.GetSetupPkgHash(file, "GR3411"), row.hash) << row.script;
    }
}

TEST(CspVerifier, ToolGetsBothPathsWholeEvenWithSpaces)
{
    DataFolder data;
    const fs::path file = data.folder / "Downloads dir" / "csp setup.exe";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    // Prints its own name and every argument between bars.
    data.PlaceTool("printf '%s|' \"$0\" \"$@\"; printf '\\r\\n'");
    Platform::CryptoProDownloader downloader;
    // The file reaches the tool by its Windows name.
    const std::string expected = Platform::CryptoProDownloader::VerifierPath().string() +
                                 "|-mk|-alg|GR3411_2012_256|C:\\Users\\Anna Maria\\AppData\\Roaming\\Veridock\\"
                                 "Downloads dir\\csp setup.exe|";
    EXPECT_EQ(downloader.GetSetupPkgHash(file, "GR3411_2012_256"), expected);
}

TEST(CspVerifier, MissingToolGivesEmptyHashAndSystemError)
{
    Veridock::Test::LogCapture log;
    DataFolder data;
    Platform::CryptoProDownloader downloader;
    EXPECT_EQ(downloader.GetSetupPkgHash(data.folder / "a.exe", "GR3411"), "");
    const auto errors = log.Records("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Veridock::Platform::CryptoProDownloader::GetSetupPkgHash: ", 0), 0u) << errors[0];
}

TEST(CspVerifier, DropVerifyBinWritesARunnableToolOrSaysWhyNot)
{
    Resources::Init();
    DataFolder data;
    Platform::CryptoProDownloader downloader;
    data.PlaceTool("echo old");
    ASSERT_TRUE(downloader.DropVerifyBin());
    const fs::path tool = Platform::CryptoProDownloader::VerifierPath();
    EXPECT_NE(fs::status(tool).permissions() & fs::perms::owner_exec, fs::perms::none);
    const fs::path file = data.folder / "f.bin";
    std::ofstream(file, std::ios::binary) << "1234567890\r\n";
    EXPECT_EQ(downloader.GetSetupPkgHash(file, "GR3411_2012_256"),
              "6AB21D9E1B3E18EA44A57F9F03658BFEA96167BA03EB978B1A553EC4C85BE367");

    Veridock::Test::LogCapture log;
    Core::GlobalSettings::Instance().downloadsFolder() = data.folder / "no such folder";
    EXPECT_FALSE(downloader.DropVerifyBin());
    // An elevated run whose protected folder could not be made has none: nothing is written anywhere.
    Core::GlobalSettings::Instance().downloadsFolder().clear();
    EXPECT_FALSE(downloader.DropVerifyBin());
    EXPECT_FALSE(fs::exists("cpverify.exe"));
    EXPECT_EQ(log.Records("ERROR"),
              (std::vector<std::string>{
                  "Veridock::Platform::CryptoProDownloader::DropVerifyBin: failed: unable to open out file for writing",
                  "Veridock::Platform::CryptoProDownloader::DropVerifyBin: failed: this run has no downloads folder"}));
}

TEST(CspVerifier, RootStoreOfAMachineWithoutAdministratorRightsIsOnlyLogged)
{
    Resources::Init();
    WinShim::MachineFacts facts = Veridock::Test::TestMachine::DefaultFacts();
    facts.elevated = false;
    Veridock::Test::TestMachine machine(facts);
    Veridock::Test::LogCapture log;
    Platform::CryptoProDownloader downloader;
    downloader.SetupCSPCert();
    const auto errors = log.Records("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Veridock::Platform::CryptoProDownloader::SetupCSPCert: ", 0), 0u) << errors[0];
}

// A Windows build without the vendor's tool carries no :/bin/cpverify.exe; without the vendor bundle
// both of its files are missing.
TEST(CspVerifier, MissingResourcesAreReportedAndNothingIsWritten)
{
    Resources::Init();
    DataFolder data;
    Veridock::Test::LogCapture log;
    Q_CLEANUP_RESOURCE(vendor);
    Platform::CryptoProDownloader downloader;
    EXPECT_FALSE(downloader.DropVerifyBin());
    downloader.SetupCSPCert();
    Q_INIT_RESOURCE(vendor);
    EXPECT_FALSE(fs::exists(Platform::CryptoProDownloader::VerifierPath()));
    EXPECT_EQ(log.Records("ERROR"),
              (std::vector<std::string>{
                  "Veridock::Platform::CryptoProDownloader::DropVerifyBin: failed: unable to import cpverify.exe",
                  "Veridock::Platform::CryptoProDownloader::SetupCSPCert: failed: unable import cert from resources"}));
}
