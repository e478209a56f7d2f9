// Package detection over machines described by .reg fixtures: Uninstall entries and the version
// rule, program folders, the CSP's provider, and the programs a found package starts.
#include "TestMachine.h"

#include "platform/Package.h"

#include "platform/PackageFactory.h"
#include "support/LogFile.h"
#include "support/PackageServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Veridock::Core::Status;
using Veridock::Platform::Package;
using Veridock::Test::LogCapture;
using Veridock::Test::TestMachine;

const std::string Provider = "\"Crypto-Pro GOST R 34.10-2012 Cryptographic Service Provider\"";

struct Spec
{
    const char* tag;
    const char* name;
    const char* nameEn;
    const char* minimum;
    const wchar_t* checkPath;
    bool startIfExists;
};

Package Make(const Spec& spec)
{
    Package package(Veridock::Test::PackageServices());
    package.setPackageTag(spec.tag);
    package.setDisplayName(spec.name);
    package.setDisplayNameEn(spec.nameEn);
    package.setMinimumRequiredVersion(spec.minimum);
    package.setExistingCheckPath(spec.checkPath);
    package.setStartIfExists(spec.startIfExists);
    return package;
}

// The records of this Part among the lines written since the last call, as "LEVEL text".
std::vector<std::string> DetectionRecords(LogCapture& log)
{
    std::vector<std::string> records;
    for (const std::string& line : log.NewLines()) {
        const std::string text = Veridock::Test::RecordText(line);
        if (text.rfind("Detection", 0) == 0 || text.rfind("FindCryptoProsSysProvider", 0) == 0 ||
            text.rfind("DisplayName", 0) == 0)
            records.push_back(Veridock::Test::RecordLevel(line) + " " + text);
    }
    return records;
}

class PackageDetectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string message;
        ASSERT_TRUE(machine.Import("detection.reg", &message)) << message;
        log.NewLines();
    }
    void File(const fs::path& relative)
    {
        fs::create_directories((machine.DriveC() / relative).parent_path());
        std::ofstream(machine.DriveC() / relative) << "x";
    }

    TestMachine machine;
    LogCapture log;
};

TEST_F(PackageDetectionTest, FactoryGivesTheRealization)
{
    std::unique_ptr<Veridock::Core::Package> package =
        Veridock::Platform::PackageMaker(Veridock::Test::CoreServices(), Veridock::Test::CryptoServices())();
    ASSERT_NE(dynamic_cast<Package*>(package.get()), nullptr);
}

TEST_F(PackageDetectionTest, EvidenceAndVersionRule)
{
    File("Program Files/Signal Folder Tool/tool.exe");
    File("Program Files (x86)/Plain Tool/tool.exe");
    fs::create_directories(machine.DriveC() / "Program Files/Empty Tool");
    struct Case
    {
        Spec spec;
        Status expected;
        std::vector<std::string> records;
    };
    const std::string noVersion = "ERROR DisplayName: \"Signal Folder Tool\", DisplayVersion: sys_error: code: \"2\", "
                                  "msg: \"The system cannot find the file specified.\"";
    const Case cases[] = {
        // Registered under the English name only: found through it, and the record names it.
        {{"JacartaClient", "Единый клиент JaCarta", "JaCarta Unified Client", "3.0", L"", false},
         Status::Success,
         {"TRACE Detection: found \"JaCarta Unified Client 3.0.1.100\""}},
        {{"JacartaClient", "Единый клиент JaCarta", "Нет такого", "", L"", false},
         Status::NotFound,
         {"TRACE Detection: did not found \"Единый клиент JaCarta\""}},
        // The version examples.
        {{"None", "Probe A", "", "5.0.11455", L"", false},
         Status::Success,
         {"TRACE Detection: found \"Probe A 5.0.12000\""}},
        {{"None", "Probe B", "", "5.0.0", L"", false},
         Status::NotFound,
         {"TRACE Detection: found \"Probe B 5.0\"", "TRACE Detection: did not found \"Probe B 5.0.0\""}},
        {{"None", "Probe C", "", "5.0.0", L"", false}, Status::Success, {"TRACE Detection: found \"Probe C 5.0.0.1\""}},
        {{"None", "Probe D", "", "5.0", L"", false},
         Status::NotFound,
         {"TRACE Detection: found \"Probe D 4.0.9975\"", "TRACE Detection: did not found \"Probe D 5.0\""}},
        {{"None", "Probe D", "", "", L"", false}, Status::Success, {"TRACE Detection: found \"Probe D 4.0.9975\""}},
        // A minimum without a version is not met, whatever the folder says.
        {{"None", "Signal Folder Tool", "", "1.0", L"Signal Folder Tool", false},
         Status::NotFound,
         {noVersion, "TRACE Detection: did not found \"Signal Folder Tool 1.0\""}},
        {{"None", "Signal Folder Tool", "", "", L"Signal Folder Tool", false}, Status::Success, {noVersion}},
        {{"RutokenPlugin", "Plain Tool", "", "", L"Plain Tool", false}, Status::Success, {}},
        {{"RutokenPlugin", "Empty Tool", "", "", L"Empty Tool", false},
         Status::NotFound,
         {"TRACE Detection: did not found \"Empty Tool\""}},
        {{"RutokenPlugin", "Plain Tool", "", "", L"", false},
         Status::NotFound,
         {"TRACE Detection: did not found \"Plain Tool\""}},
        // The CSP without an entry: its provider decides, unless a minimum asks for a version.
        {{"CryptoProCSP", "КриптоПро CSP", "CryptoPro CSP", "", L"Plain Tool", false},
         Status::NotFound,
         {"TRACE FindCryptoProsSysProvider: did not found " + Provider,
          "TRACE Detection: did not found \"КриптоПро CSP\""}},
    };
    for (const Case& c : cases) {
        Package package = Make(c.spec);
        EXPECT_EQ(package.Detection(), c.expected) << c.spec.name << " " << c.spec.minimum;
        EXPECT_TRUE(package.detectionDone());
        EXPECT_EQ(DetectionRecords(log), c.records) << c.spec.name << " " << c.spec.minimum;
    }
}

TEST_F(PackageDetectionTest, CryptoProFoundThroughItsProvider)
{
    std::string message;
    ASSERT_TRUE(machine.Import("cryptopro_providers.reg", &message)) << message;
    log.NewLines();
    Package csp = Make({"CryptoProCSP", "КриптоПро CSP", "CryptoPro CSP", "", L"", true});
    EXPECT_EQ(csp.Detection(), Status::Success);
    EXPECT_EQ(DetectionRecords(log), std::vector<std::string>{"TRACE FindCryptoProsSysProvider: found " + Provider});

    // Only the version can tell a minimum; the provider is not asked.
    Package withMinimum = Make({"CryptoProCSP", "КриптоПро CSP", "CryptoPro CSP", "5.0", L"", false});
    EXPECT_EQ(withMinimum.Detection(), Status::NotFound);
    EXPECT_EQ(DetectionRecords(log), std::vector<std::string>{"TRACE Detection: did not found \"КриптоПро CSP 5.0\""});
}

// A program that leaves a mark (its argument count) when it runs.
void Program(const fs::path& file, const fs::path& mark)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\necho $# > '" << mark.string() << "'\n";
    fs::permissions(file, fs::perms::owner_all);
}

TEST_F(PackageDetectionTest, StartIfExistsLaunchesThePackagesOwnProgram)
{
    struct Case
    {
        Spec spec;
        const char* launched;     // the mark expected, or nothing
        std::string refusal = {}; // the record of a program not started, after "StartIfExists: \"name\": not started: "
    };
    const std::string noMachineEntry = "INFO no per-machine Uninstall entry";
    const std::string planted =
        "ERROR \"C:\\Users\\Public\\Planted\\TavrelToolbox.exe\" is not inside a Program Files folder";
    const Case cases[] = {
        {{"RutokenDrivers", "Rutoken Drivers", "", "", L"Aktiv Co\\Rutoken", true}, "rtcontrol"},
        {{"JacartaClient", "Единый клиент", "JaCarta Unified Client", "", L"", true}, "jacarta"},
        {{"TavrelToolBox", "Tavrel ToolBox", "", "", L"", true}, "toolbox"},
        // Only a per-user entry without a folder: the plain name would be found through the search
        // path. Detected, never started.
        {{"JacartaClient", "JaCarta Client Lite", "", "", L"", true}, nullptr, noMachineEntry},
        // Found through its folder alone: no administrator's entry names it.
        {{"RutokenDrivers", "Рутокен", "", "", L"Aktiv Co\\Rutoken", true}, nullptr, noMachineEntry},
        // A per-user entry pointing at a program the user planted.
        {{"TavrelToolBox", "Planted ToolBox", "", "", L"", true}, nullptr, noMachineEntry},
        // Machine entries whose folder lies outside Program Files, plainly or by climbing out.
        {{"TavrelToolBox", "Outside ToolBox", "", "", L"", true}, nullptr, planted},
        {{"TavrelToolBox", "Climbing ToolBox", "", "", L"", true},
         nullptr,
         "ERROR \"C:\\Program Files\\..\\Users\\Public\\Planted\\TavrelToolbox.exe\" is not inside a Program Files "
         "folder"},
        {{"RutokenDrivers", "Rutoken Drivers", "", "", L"Aktiv Co\\Missing", true}, nullptr},
        {{"JacartaClient", "JaCarta Unified Client", "", "", L"", false}, nullptr},
        {{"RutokenPlugin", "Rutoken Drivers", "", "", L"Aktiv Co\\Rutoken", true}, nullptr},
        {{"CryptoProCadesPlugin", "Tavrel ToolBox", "", "", L"", true}, nullptr},
    };
    for (const Case& c : cases) {
        TestMachine each;
        ASSERT_TRUE(each.Import("detection.reg"));
        const fs::path marks = each.folder() / "marks";
        fs::create_directories(marks);
        const fs::path drive = each.DriveC();
        Program(drive / "Program Files/Aktiv Co/Rutoken/rtControl_Panel/rtcontrol_panel.exe", marks / "rtcontrol");
        Program(drive / "Program Files (x86)/Aladdin/JaCarta/JaCartaUC.exe", marks / "jacarta");
        Program(drive / "Program Files/Tavrel/TavrelToolbox.exe", marks / "toolbox");
        Program(drive / "Windows/System32/JaCartaUC.exe", marks / "jacarta-search");
        Program(drive / "Users/Public/Planted/TavrelToolbox.exe", marks / "planted");

        Package package = Make(c.spec);
        log.NewLines();
        EXPECT_EQ(package.Detection(), Status::Success) << c.spec.name;
        std::vector<std::string> refusals;
        for (const std::string& line : log.NewLines()) {
            const std::string text = Veridock::Test::RecordText(line);
            if (text.rfind("StartIfExists: ", 0) == 0)
                refusals.push_back(Veridock::Test::RecordLevel(line) + " " + text);
        }
        const std::string prefix = std::string("StartIfExists: \"") + c.spec.name + "\": not started: ";
        if (c.refusal.empty()) {
            EXPECT_TRUE(refusals.empty()) << c.spec.name;
        } else {
            const size_t space = c.refusal.find(' ');
            EXPECT_EQ(refusals,
                      std::vector<std::string>{c.refusal.substr(0, space + 1) + prefix + c.refusal.substr(space + 1)})
                << c.spec.name;
        }
        if (c.launched) {
            const fs::path mark = marks / c.launched;
            for (int i = 0; i < 200 && !fs::exists(mark); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_TRUE(fs::exists(mark)) << c.spec.name;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::ifstream stream(mark);
            int arguments = -1;
            stream >> arguments;
            EXPECT_EQ(arguments, 0) << c.spec.name;
        } else {
            // Started programs run on by themselves; give a wrong one the time to show up.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(marks))
            found.push_back(entry.path().filename().string());
        EXPECT_EQ(found, c.launched ? std::vector<std::string>{c.launched} : std::vector<std::string>{}) << c.spec.name;
        if (c.launched) {
            // A check and the set-up after it detect the package again: the program opens once.
            fs::remove(marks / c.launched);
            EXPECT_EQ(package.Detection(), Status::Success);
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            EXPECT_FALSE(fs::exists(marks / c.launched)) << c.spec.name << " started a second time";
        }
    }
}

} // namespace
