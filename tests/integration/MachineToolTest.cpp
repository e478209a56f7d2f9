// veridock-machine and the wmic.exe stand-in as real child processes.
#include "TestMachine.h"

#include "machine/MachineFacts.h"
#include "support/CertFixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using Veridock::Test::MachineTool;
using Veridock::Test::RegFixture;
using Veridock::Test::RunTool;
using Veridock::Test::TempDir;

class MachineToolTest : public testing::Test
{
protected:
    int Tool(std::vector<std::string> args, std::string* output = nullptr, std::string* errors = nullptr,
             const fs::path& machine = {})
    {
        args.insert(args.begin(), {MachineTool().string(), "--machine", (machine.empty() ? folder : machine).string()});
        return RunTool(args, output, errors);
    }

    std::string Export(const fs::path& machine, const std::string& key)
    {
        std::string text;
        EXPECT_EQ(Tool({"reg", "export", key}, &text, nullptr, machine), 0);
        return text;
    }

    TempDir dir;
    fs::path folder = dir / "machine";
};

TEST_F(MachineToolTest, InitWritesTheFactsAndRegistersBrowsers)
{
    ASSERT_EQ(Tool({"init", "--windows", "6.3", "--user", "CORP\\ivan", "--not-elevated", "--uuid", "U-1",
                    "--disk-serial", "D1", "--disk-serial", "D2", "--browser", "Google Chrome", "--user-browser",
                    "Mozilla Firefox=C:\\Firefox\\firefox.exe", "--default-browser", "FirefoxURL-308046B0AF4A39CB"}),
              0);
    WinShim::MachineFacts facts;
    std::string error;
    ASSERT_TRUE(WinShim::ReadFacts(folder / "machine.json", facts, error)) << error;
    EXPECT_EQ(facts.major, 6u);
    EXPECT_EQ(facts.minor, 3u);
    EXPECT_EQ(facts.build, 9600u);
    EXPECT_EQ(facts.user, "CORP\\ivan");
    EXPECT_FALSE(facts.elevated);
    EXPECT_EQ(facts.uuid, "U-1");
    EXPECT_EQ(facts.diskSerials, (std::vector<std::string>{"D1", "D2"}));
    for (const char* sub : {"Program Files", "Program Files (x86)", "Users/ivan/AppData/Roaming", "Users/ivan/Desktop"})
        EXPECT_TRUE(fs::is_directory(folder / "drive_c" / sub)) << sub;

    std::string output;
    ASSERT_EQ(Tool({"reg", "query",
                    "HKLM\\SOFTWARE\\WOW6432Node\\Clients\\StartMenuInternet\\Google Chrome\\shell\\"
                    "open\\command"},
                   &output),
              0);
    EXPECT_NE(output.find("(Default)    REG_SZ    \"C:\\Program Files\\Google Chrome\\Application\\googlechrome.exe\""),
              std::string::npos)
        << output;
    ASSERT_EQ(
        Tool({"reg", "query", "HKCU\\Software\\Clients\\StartMenuInternet\\Mozilla Firefox\\shell\\open\\command"},
             &output),
        0);
    EXPECT_NE(output.find("\"C:\\Firefox\\firefox.exe\""), std::string::npos) << output;
    ASSERT_EQ(Tool({"reg", "query",
                    "HKCU\\Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\https\\UserChoice", "/v",
                    "ProgId"},
                   &output),
              0);
    EXPECT_NE(output.find("ProgId    REG_SZ    FirefoxURL-308046B0AF4A39CB"), std::string::npos) << output;
}

TEST_F(MachineToolTest, ExportOfAnImportGivesTheSameKeysAndValuesBack)
{
    ASSERT_EQ(Tool({"init"}), 0);
    std::string errors;
    ASSERT_EQ(Tool({"reg", "import", RegFixture("roundtrip.reg").string()}, nullptr, &errors), 0) << errors;
    const std::string exported = Export(folder, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Veridock Test");
    const std::string expected = "Windows Registry Editor Version 5.00\r\n"
                                 "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veridock Test]\r\n"
                                 "@=\"default value\"\r\n"
                                 "\"Text\"=\"quote \\\" and backslash \\\\ inside\"\r\n"
                                 "\"Number\"=dword:0000002a\r\n"
                                 "\"Bytes\"=hex:00,01,fe,ff,80,7f\r\n"
                                 "\"List\"=hex(7):61,00,6c,00,70,00,68,00,61,00,00,00,1f,04,40,04,38,04,32,04,35,04,"
                                 "42,04,00,00,00,00\r\n"
                                 "\"Path\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,"
                                 "25,00,5c,00,78,00,00,00\r\n"
                                 "\"Big\"=hex(b):01,00,00,00,00,00,00,80\r\n"
                                 "\"Имя\"=\"Значение\"\r\n"
                                 "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veridock Test\\child a]\r\n"
                                 "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veridock Test\\Child B]\r\n"
                                 "\r\n";
    EXPECT_EQ(exported, expected);

    // The export, imported into a fresh machine (as UTF-16 too), exports to the same text.
    TempDir other;
    const fs::path second = other / "machine";
    ASSERT_EQ(Tool({"init"}, nullptr, nullptr, second), 0);
    const fs::path file = other / "export.reg";
    ASSERT_EQ(Tool({"reg", "export", "HKLM\\software\\veridock test", file.string(), "--utf16"}), 0);
    ASSERT_EQ(Tool({"reg", "import", file.string()}, nullptr, &errors, second), 0) << errors;
    EXPECT_EQ(Export(second, "HKLM\\SOFTWARE\\Veridock Test"), expected);
    EXPECT_NE(Export(folder, "HKCU\\Software\\Veridock Test").find("\"User\"=\"yes\""), std::string::npos);
}

TEST_F(MachineToolTest, BrokenFileChangesNothingAndNamesTheLine)
{
    ASSERT_EQ(Tool({"init"}), 0);
    std::string errors;
    EXPECT_EQ(Tool({"reg", "import", RegFixture("broken.reg").string()}, nullptr, &errors), 1);
    EXPECT_NE(errors.find("line 5"), std::string::npos) << errors;
    EXPECT_EQ(Tool({"reg", "query", "HKLM\\SOFTWARE\\Half Written"}), 1);

    const fs::path notReg = dir / "plain.txt";
    std::ofstream(notReg) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n";
    EXPECT_EQ(Tool({"reg", "import", notReg.string()}, nullptr, &errors), 1);
    EXPECT_NE(errors.find("not a registry file"), std::string::npos) << errors;
    EXPECT_EQ(Tool({"reg", "import", (dir / "absent.reg").string()}, nullptr, &errors), 1);
}

TEST_F(MachineToolTest, InstalledListsTheUninstallEntries)
{
    ASSERT_EQ(Tool({"init"}), 0);
    ASSERT_EQ(Tool({"reg", "import", RegFixture("uninstall.reg").string()}), 0);
    std::string output;
    ASSERT_EQ(Tool({"installed"}, &output), 0);
    EXPECT_EQ(output, "Rutoken Drivers\t4.16.0.1\tC:\\Users\\ivan\\AppData\\Local\\Rutoken\\\n"
                      "Rutoken Drivers\t4.10.0.0\t\n"
                      "Signal Tool 1\t1.0\tC:\\Program Files\\Signal Tool\\\n"
                      "Signal Tool 2\t2.0\t\n"
                      "КриптоПро CSP\t5.0.13000\t\n"
                      "JaCarta Unified Client\t\tC:\\Program Files (x86)\\Aladdin\\\n");
}

TEST_F(MachineToolTest, ResetKeepsTheFactsAndDropsTheRest)
{
    ASSERT_EQ(Tool({"init", "--user", "olga", "--bios-serial", "B-7"}), 0);
    ASSERT_EQ(Tool({"reg", "import", RegFixture("uninstall.reg").string()}), 0);
    std::ofstream(folder / "drive_c/Program Files/leftover.txt") << "x";
    ASSERT_EQ(Tool({"reset"}), 0);
    std::string output;
    ASSERT_EQ(Tool({"installed"}, &output), 0);
    EXPECT_EQ(output, "");
    EXPECT_FALSE(fs::exists(folder / "drive_c/Program Files/leftover.txt"));
    WinShim::MachineFacts facts;
    std::string error;
    ASSERT_TRUE(WinShim::ReadFacts(folder / "machine.json", facts, error));
    EXPECT_EQ(facts.user, "olga");
    EXPECT_EQ(facts.biosSerial, "B-7");

    // A folder that holds something else is never wiped.
    const fs::path foreign = dir / "foreign";
    fs::create_directories(foreign);
    std::ofstream(foreign / "keep.txt") << "mine";
    EXPECT_EQ(Tool({"init"}, nullptr, nullptr, foreign), 1);
    EXPECT_TRUE(fs::exists(foreign / "keep.txt"));
}

TEST_F(MachineToolTest, WmicAnswersInItsColumnFormat)
{
    ASSERT_EQ(Tool({"init", "--uuid", "4C4C4544-0042", "--processor-id", "BFEBFBFF000906EA", "--bios-serial", "",
                    "--disk-serial", "W2A1", "--disk-serial", "Z9B2-LONGER"}),
              0);
    const std::string wmic = (folder / "drive_c/Windows/System32/wbem/wmic.exe").string();
    struct Case
    {
        std::vector<std::string> args;
        const char* output;
    };
    const Case cases[] = {
        {{"csproduct", "get", "UUID"}, "UUID           \r\r\n4C4C4544-0042  \r\r\n\r\r\n"},
        {{"cpu", "get", "processorid"}, "ProcessorId       \r\r\nBFEBFBFF000906EA  \r\r\n\r\r\n"},
        {{"bios", "get", "serialnumber"}, "SerialNumber  \r\r\n              \r\r\n\r\r\n"},
        {{"DISKDRIVE", "get", "SerialNumber"}, "SerialNumber  \r\r\nW2A1          \r\r\nZ9B2-LONGER   \r\r\n\r\r\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{wmic};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string output;
        EXPECT_EQ(RunTool(argv, &output), 0) << c.args[0];
        EXPECT_EQ(output, c.output) << c.args[0];
    }
    std::string errors;
    EXPECT_NE(RunTool({wmic, "nosuchalias", "get", "x"}, nullptr, &errors), 0);
    EXPECT_NE(errors.find("Alias not found"), std::string::npos);
    EXPECT_NE(RunTool({wmic, "cpu", "get", "Name"}, nullptr, &errors), 0);
}

} // namespace

// The machine keeps names in its ANSI code page (1251); the tool prints them for a UTF-8 terminal.
TEST_F(MachineToolTest, CertsPrintsCyrillicNamesAsUtf8)
{
    ASSERT_EQ(Tool({"init", "--user", "CORP\\ivan"}), 0);
    Veridock::Test::CertSpec spec;
    spec.subject = {{"CN", "Иванов Иван Иванович"}};
    Veridock::Test::MadeCert made;
    std::string reason;
    ASSERT_TRUE(Veridock::Test::MakeCert(spec, made, reason)) << reason;
    const fs::path file = dir / "ivanov.pem";
    Veridock::Test::WriteFile(file, made.certPem);
    ASSERT_EQ(Tool({"cert-add", "My", file.string()}), 0);
    std::string output;
    ASSERT_EQ(Tool({"certs", "My"}, &output), 0);
    EXPECT_NE(output.find("\"Иванов Иван Иванович\"  issued by \"Иванов Иван Иванович\""), std::string::npos) << output;
}
