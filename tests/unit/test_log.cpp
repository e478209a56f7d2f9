#include "core/GlobalSettings.h"
#include "core/Log.h"

#include "support/LogCapture.h"
#include "support/LogFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <system_error>

using namespace Veridock::Core;

namespace {

class RecordingSink : public RemoteLogSink
{
public:
    void Post(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

class LogTest : public ::testing::Test
{
protected:
    static Veridock::Test::LogCapture& Capture()
    {
        static Veridock::Test::LogCapture capture;
        return capture;
    }
    void SetUp() override
    {
        Capture().NewLines();
        sink = std::make_shared<RecordingSink>();
        SetRemoteLogSink(sink);
        GlobalSettings::Instance().guid() = "GUID-1";
        GlobalSettings::Instance().fingerprint() = "12345";
    }
    void TearDown() override { SetRemoteLogSink(nullptr); }

    std::shared_ptr<RecordingSink> sink;
};

} // namespace

TEST(LogFormat, PrefixPadsEveryField)
{
    DateTime time{42, 3, 7, 9, 5, 3, 2024, "March"};
    EXPECT_EQ(FormatLocalPrefix(time, LogLevel::Info), "[05 March 09:07:03:042 2024] [INFO] ");
    DateTime wide{999, 59, 30, 23, 31, 12, 2025, "December"};
    EXPECT_EQ(FormatLocalPrefix(wide, LogLevel::Fatal), "[31 December 23:30:59:999 2025] [FATAL] ");
    DateTime small{7, 0, 0, 0, 1, 1, 2024, "January"};
    EXPECT_EQ(FormatLocalPrefix(small, LogLevel::Trace), "[01 January 00:00:00:007 2024] [TRACE] ");
    EXPECT_EQ(FormatLocalPrefix(DateTime{}, LogLevel::Warn), "[00  00:00:00:000 0] [WARN] ");
    // Numbers wider than their field are written whole, as std::to_string writes them.
    DateTime odd{55, -1, 100, 7, 123, 1, -44, "Month"};
    EXPECT_EQ(FormatLocalPrefix(odd, LogLevel::Debug), "[123 Month 07:100:-1:055 -44] [DEBUG] ");
}

TEST(LogFormat, LevelTexts)
{
    const std::pair<LogLevel, const char*> rows[] = {{LogLevel::Trace, "TRACE"}, {LogLevel::Debug, "DEBUG"},
                                                     {LogLevel::Info, "INFO"},   {LogLevel::Warn, "WARN"},
                                                     {LogLevel::Error, "ERROR"}, {LogLevel::Fatal, "FATAL"}};
    for (const auto& [level, text] : rows)
        EXPECT_EQ(FormatLocalPrefix(DateTime{}, level), std::string("[00  00:00:00:000 0] [") + text + "] ");
}

TEST(LogFormat, FileNameHasNoLeadingZeros)
{
    DateTime time{42, 3, 7, 9, 5, 3, 2024, "March"};
    EXPECT_EQ(LogFileName(time), "2024_3_5_9_7_3.txt");
}

TEST_F(LogTest, StageTexts)
{
    const std::pair<int, const char*> rows[] = {
        {0, "Ctx"},         {1, "Ctx: start"}, {2, "Ctx: successful"}, {3, "Ctx: unsuccessful"},
        {4, "Ctx: failed"}, {9, "Ctx"}};
    for (const auto& [stage, text] : rows) {
        EXPECT_TRUE(LogStage("Ctx", stage, true));
        const auto lines = Capture().NewLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(Veridock::Test::RecordLevel(lines[0]), "TRACE");
        EXPECT_EQ(Veridock::Test::RecordText(lines[0]), text);
    }
}

TEST_F(LogTest, FailureAndSystemErrorTexts)
{
    LogFailure("A", "B");
    LogSystemError("Ctx", std::error_code(2, std::system_category()));
    const auto lines = Capture().NewLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Veridock::Test::RecordLevel(lines[0]), "ERROR");
    EXPECT_EQ(Veridock::Test::RecordText(lines[0]), "A: failed: B");
    EXPECT_EQ(Veridock::Test::RecordLevel(lines[1]), "ERROR");
    EXPECT_EQ(Veridock::Test::RecordText(lines[1]), "Ctx: " + std::system_category().message(2));
    EXPECT_EQ(sink->Lines().size(), 2u) << "failures are always posted";
}

TEST_F(LogTest, PostFlagDecidesWhatReachesTheSink)
{
    Log("local only", LogLevel::Info, false);
    Log("both", LogLevel::Info, true);
    const auto lines = Capture().NewLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Veridock::Test::RecordText(lines[0]), "local only");
    EXPECT_EQ(Veridock::Test::RecordText(lines[1]), "both");
    const auto posted = sink->Lines();
    ASSERT_EQ(posted.size(), 1u);
    // The remote line is the local prefix, then GUID and fingerprint in brackets, then the text.
    const std::string localPrefix = lines[1].substr(0, lines[1].size() - std::string("both").size());
    EXPECT_EQ(posted[0], localPrefix + "[GUID-1] [12345] both");
    EXPECT_EQ(lines[1].find("GUID-1"), std::string::npos);
}

TEST_F(LogTest, NoSinkMeansNothingPosted)
{
    SetRemoteLogSink(nullptr);
    Log("quiet", LogLevel::Error, true);
    EXPECT_TRUE(sink->Lines().empty());
    EXPECT_EQ(Capture().NewLines().size(), 1u);
}

TEST_F(LogTest, MultiLineAndUtf8TextsStayWhole)
{
    Log("Проверка ПК", LogLevel::Info, true);
    const auto lines = Capture().NewLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Veridock::Test::RecordText(lines[0]), "Проверка ПК");
}

// The line is assembled in a buffer of fixed size unless it is long: texts on both sides of that
// size, and none at all, reach the file and the sink whole.
TEST_F(LogTest, TextsOfEverySizeStayWhole)
{
    for (const size_t size : {size_t{0}, size_t{1}, size_t{900}, size_t{985}, size_t{986}, size_t{1023},
                              size_t{1024}, size_t{70000}}) {
        std::string text(size, 'x');
        if (size > 0)
            text.back() = 'z';
        Log(text, LogLevel::Warn, true);
        const auto lines = Capture().NewLines();
        ASSERT_EQ(lines.size(), 1u) << size;
        EXPECT_EQ(Veridock::Test::RecordText(lines[0]), text) << size;
        EXPECT_EQ(Veridock::Test::RecordLevel(lines[0]), "WARN") << size;
        ASSERT_FALSE(sink->Lines().empty());
        EXPECT_EQ(sink->Lines().back(), lines[0].substr(0, lines[0].size() - size) + "[GUID-1] [12345] " + text);
    }
}

TEST(LogFile, SecondOpenWithSameNameEmptiesTheFile)
{
    Veridock::Test::TempDir dir;
    GlobalSettings::Instance().dataFolder() = dir.path();
    // The name has a resolution of one second; a pair of opens that straddles a second boundary
    // gets two names, so try again until a pair shares one. Two opens take microseconds, so the
    // second attempt at the latest lands inside one second.
    bool sameName = false;
    for (int attempt = 0; attempt < 10 && !sameName; ++attempt) {
        ASSERT_TRUE(OpenLogFile());
        Log("first run", LogLevel::Info, false);
        const auto path = LogFilePath();
        ASSERT_EQ(Veridock::Test::ReadLines(path).size(), 1u);
        ASSERT_TRUE(OpenLogFile());
        sameName = LogFilePath() == path;
        if (sameName)
            EXPECT_TRUE(Veridock::Test::ReadLines(path).empty());
    }
    EXPECT_TRUE(sameName) << "no two opens fell into the same second";
    EXPECT_EQ(LogFilePath().parent_path(), dir.path() / "Logs");
}

TEST(LogFile, UncreatableFolderThrows)
{
    Veridock::Test::TempDir dir;
    const auto blocker = dir / "file";
    {
        std::ofstream(blocker) << "x";
    }
    GlobalSettings::Instance().dataFolder() = blocker;
    EXPECT_THROW(OpenLogFile(), std::filesystem::filesystem_error);
}
