#include "core/CoreTypes.h"
#include "core/Version.h"

#include "support/LogCapture.h"
#include "support/LogFile.h"

#include <gtest/gtest.h>

using namespace Veridock::Core;

TEST(CoreTypes, ErrorCodeNames)
{
    const std::pair<int, const char*> rows[] = {
        {0, "success"},           {1, "unknown error"},      {2, "system error"},   {3, "no realization"},
        {4, "no smart cards"},    {5, "unknown store type"}, {6, "no crypto provider"}, {7, "download error"},
        {42, "unknown error"},    {-1, "unknown error"},
    };
    for (const auto& [value, text] : rows)
        EXPECT_EQ(ErrorCodeName(static_cast<ErrorCode>(value)), text) << value;
}

TEST(CoreTypes, StoreTypeNames)
{
    const std::pair<int, const char*> rows[] = {
        {0, "UserPersonal"}, {1, "UserRoot"}, {2, "MachinePersonal"}, {3, "MachineRoot"}, {7, "UnknownStore"},
        {-1, "UnknownStore"},
    };
    for (const auto& [value, text] : rows)
        EXPECT_EQ(StoreTypeName(static_cast<StoreType>(value)), text) << value;
}

TEST(CoreTypes, PackageTagsMatchWholeTextCaseSensitively)
{
    const std::pair<const char*, int> rows[] = {
        {"CryptoProCSP", 1},   {"CryptoProCadesPlugin", 2}, {"VipnetCSP", 3},     {"RutokenDrivers", 4},
        {"RutokenPlugin", 5},  {"JacartaClient", 6},        {"JC-WebClient", 7},  {"TavrelToolBox", 8},
        {"cryptoprocsp", 0},   {"CryptoProCSP ", 0},        {"CryptoPro", 0},     {"", 0},
    };
    for (const auto& [text, value] : rows)
        EXPECT_EQ(static_cast<int>(PackageTagFromText(text)), value) << text;
}

TEST(CoreTypes, BrowserNamesMapToTypes)
{
    const std::pair<const char*, int> rows[] = {
        {"Yandex", 0},          {"Google Chrome", 1}, {"Mozilla Firefox", 2}, {"Opera", 3},
        {"Microsoft Edge", 4},  {"Атом", 5},          {"Chrome", -1},         {"None", -1},
        {"google chrome", -1},  {"", -1},
    };
    for (const auto& [name, value] : rows)
        EXPECT_EQ(WebBrowserTypeFromName(name), value) << name;
    EXPECT_EQ(WebBrowserTypeName(WebBrowserType::Atom), "Атом");
}

TEST(CoreTypes, MonthNames)
{
    EXPECT_EQ(EnglishMonthName(1), "January");
    EXPECT_EQ(EnglishMonthName(12), "December");
    EXPECT_EQ(EnglishMonthName(0), "");
    EXPECT_EQ(EnglishMonthName(13), "");
}

TEST(ToNumbers, ReadsPiecesAndWarnsOnUnreadableOnes)
{
    Veridock::Test::LogCapture log;
    const std::string invalid = "Veridock::Core::ToNumbers: invalid stoi argument";
    const std::string range = "Veridock::Core::ToNumbers: stoi argument out of range";
    struct Row
    {
        const char* text;
        std::vector<uint32_t> numbers;
        size_t invalidWarnings;
        size_t rangeWarnings;
    } rows[] = {
        {"5.0.12000", {5, 0, 12000}, 0, 0},
        {"1.2.", {1, 2}, 0, 0},
        {".1", {1}, 1, 0},
        {"1..2", {1, 2}, 1, 0},
        {"", {}, 0, 0},
        {"12a.3", {12, 3}, 0, 0},
        {" 7.+8", {7, 8}, 0, 0},
        {"x.y", {}, 2, 0},
        {"99999999999.1", {1}, 0, 1},
        {"2147483647", {2147483647u}, 0, 0},
    };
    for (const Row& row : rows) {
        log.NewLines();
        EXPECT_EQ(ToNumbers(row.text, '.'), row.numbers) << row.text;
        const auto lines = log.NewLines();
        EXPECT_EQ(Veridock::Test::CountRecords(lines, "WARN", invalid), row.invalidWarnings) << row.text;
        EXPECT_EQ(Veridock::Test::CountRecords(lines, "WARN", range), row.rangeWarnings) << row.text;
        EXPECT_EQ(lines.size(), row.invalidWarnings + row.rangeWarnings) << row.text;
    }
}
