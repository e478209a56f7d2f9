// System information as the machine the program runs on answers it. The Windows test programs carry
// the product's compatibility manifest, so the version queries see the true Windows version.
#include "PlatformCase.h"

#include "core/TextEncoding.h"
#include "platform/SystemInfoCollector.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace {

namespace fs = std::filesystem;
using Veridock::Platform::SystemInfoCollector;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(MachineFacts, WindowsTenIsReportedAsTenOrEleven)
{
    // The emulated machine and the Wine prefix are both set to Windows 10.
    EXPECT_EQ(SystemInfoCollector().OsName(), "Windows 10/11");
}

TEST(MachineFacts, GuidsAreFreshAndWithoutBraces)
{
    SystemInfoCollector collector;
    const std::string first = collector.NewGuid();
    const std::string second = collector.NewGuid();
    const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    EXPECT_TRUE(std::regex_match(second, shape)) << second;
    EXPECT_NE(first, second);
}

TEST(MachineFacts, RoamingFolderBelongsToTheUser)
{
    SystemInfoCollector collector;
    const std::string user = collector.UserName();
    ASSERT_NE(user, "Unavailable");
    ASSERT_FALSE(user.empty());
    EXPECT_EQ(user.find('\\'), std::string::npos);

    // <profiles>\<user>\AppData\Roaming, an existing folder.
    const fs::path roaming = collector.AppDataFolder();
    ASSERT_FALSE(roaming.empty());
    EXPECT_TRUE(fs::is_directory(roaming)) << roaming;
    EXPECT_EQ(Lower(Veridock::Core::PathToUtf8(roaming.filename())), "roaming");
    EXPECT_EQ(Lower(Veridock::Core::PathToUtf8(roaming.parent_path().filename())), "appdata");
    EXPECT_EQ(Lower(Veridock::Core::PathToUtf8(roaming.parent_path().parent_path().filename())), Lower(user));
}

TEST(MachineFacts, TheTestRunsElevated)
{
    // The product's manifest asks for administrator rights; the emulated machine and Wine's user have them.
    EXPECT_TRUE(SystemInfoCollector().IsElevated());
}

TEST(MachineFacts, LocalTimeIsAValidDate)
{
    const Veridock::Core::DateTime now = SystemInfoCollector().CurrentDateTime();
    EXPECT_GE(now.year, 2024);
    ASSERT_GE(now.month, 1);
    ASSERT_LE(now.month, 12);
    EXPECT_EQ(now.monthName, Veridock::Core::EnglishMonthName(now.month));
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LT(now.hours, 24);
    EXPECT_LT(now.minutes, 60);
}

TEST(MachineFacts, HardwareIdentifiersComeFromTheWmiTool)
{
    VERIDOCK_SKIP_UNDER_WINE("has the csproduct alias in its WMI tool and writes ANSI/OEM text into a pipe");
    SystemInfoCollector collector;
    EXPECT_FALSE(collector.WmicValue("csproduct get UUID", "UUID").empty());
    EXPECT_FALSE(collector.WmicValue("cpu get processorid", "ProcessorId").empty());
    const std::string fingerprint = collector.Fingerprint();
    EXPECT_GE(fingerprint.size(), 36u) << fingerprint;
    EXPECT_LE(fingerprint.size(), 40u) << fingerprint;
    EXPECT_EQ(fingerprint.find_first_not_of("0123456789"), std::string::npos) << fingerprint;
}

} // namespace
