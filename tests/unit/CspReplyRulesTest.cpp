#include "qdependent/CspReplyRules.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Veridock::QDependent;

TEST(CspProgressPercent, RoundsCapsAndMeasuresUnknownSizesAgainstTheUsualDistribution)
{
    struct Row
    {
        int64_t received, total;
        std::optional<int> percent;
    };
    const Row rows[] = {
        {0, 0, std::nullopt}, {500, 0, std::nullopt}, {0, 200, 0},    {1, 200, 1},     {199, 200, 100},
        {100, 200, 50},       {250, 200, 100},        {0, -1, 0},     {109450, -1, 1}, {5472512, -1, 50},
        {10945024, -1, 100},  {20000000, -1, 100},    {54725, -1, 0}, {54726, -1, 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CspProgressPercent(row.received, row.total), row.percent) << row.received << " of " << row.total;
}

TEST(ReadDistributionNumber, ReadsAsStoiAndWarnsOnNoNumber)
{
    Veridock::Test::LogCapture log;
    struct Row
    {
        const char* text;
        int32_t number;
        bool warned;
    };
    const Row rows[] = {
        {"4713", 4713, false},   {"  42", 42, false},
        {"-7", -7, false},       {"+8", 8, false},
        {"12abc", 12, false},    {"2147483647", 2147483647, false},
        {"", 0, true},           {"abc", 0, true},
        {"2147483648", 0, true}, {"-99999999999", 0, true},
    };
    for (const Row& row : rows) {
        log.NewLines();
        EXPECT_EQ(ReadDistributionNumber(row.text), row.number) << row.text;
        const auto lines = log.NewLines();
        EXPECT_EQ(lines.size(), row.warned ? 1u : 0u) << row.text;
        if (row.warned && !lines.empty()) {
            EXPECT_NE(lines[0].find("[WARN] OnCSPDownloaded: DISTRIBUTION-NUMBER \"" + std::string(row.text) + "\""),
                      std::string::npos)
                << lines[0];
        }
    }
}

TEST(UpperAscii, ChangesLettersOnly)
{
    EXPECT_EQ(UpperAscii("Distribution-Number"), "DISTRIBUTION-NUMBER");
    EXPECT_EQ(UpperAscii("gost"), "GOST");
    EXPECT_EQ(UpperAscii("ver\xc3\xa9sion"), "VER\xc3\xa9SION");
}

TEST(ReadCspReplyHeaders, TakesTheThreeHeadersInAnyCaseAndIgnoresTheRest)
{
    const auto read = ReadCspReplyHeaders({{"Content-Type", "application/octet-stream"},
                                           {"distribution-number", "4713"},
                                           {"Gost", "3E0C"},
                                           {"VERSION", "5.0.12000"},
                                           {"GOST-X", "not it"}});
    EXPECT_EQ(read.distributionNumber, 4713);
    EXPECT_EQ(read.gostHash, "3E0C");
    EXPECT_EQ(read.distributionVersion, "5.0.12000");

    const auto missing = ReadCspReplyHeaders({{"Content-Length", "10"}});
    EXPECT_EQ(missing.distributionNumber, 0);
    EXPECT_TRUE(missing.gostHash.empty());
    EXPECT_TRUE(missing.distributionVersion.empty());

    const auto twice = ReadCspReplyHeaders({{"VERSION", "4.0"}, {"version", "5.0"}});
    EXPECT_EQ(twice.distributionVersion, "5.0");
}
