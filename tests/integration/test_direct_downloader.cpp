// DownloadFile against the local TLS devserver: progress, failures, repeats and file names.
#include "core/DirectDownloader.h"
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/TextEncoding.h"
#include "support/DevServerProcess.h"
#include "support/LogFile.h"
#include "support/PlatformServices.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

using namespace Veridock;
namespace Support = Veridock::Test;
using Core::DirectDownloader;

using Veridock::Test::RandomBytes;

namespace {

const std::string Context = "Veridock::Core::DirectDownloader::DownloadFile";
const std::string TransferContext = "Veridock::Platform::DirectDownloader::Download";

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

class DirectDownloaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        data = new Support::TempDir;
        files = new Support::TempDir;
        Core::GlobalSettings::Instance().dataFolder() = data->path();
        Core::GlobalSettings::Instance().downloadsFolder() = data->path() / "Downloads";
        std::filesystem::create_directories(data->path() / "Downloads" / "sub");
        ASSERT_TRUE(Core::OpenLogFile());
        server = new Support::DevServerProcess({"--files", files->path().string()});
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete files;
        delete data;
    }
    void SetUp() override
    {
        setenv("VERIDOCK_CA_FILE", server->caFile().c_str(), 1);
        auto client = server->Client();
        ASSERT_TRUE(client->Delete("/devserver/faults"));
        ASSERT_TRUE(client->Delete("/devserver/hits"));
    }

    static std::string Url(const std::string& name) { return server->baseUrl() + "/files/" + name; }
    static std::filesystem::path Downloads() { return Core::GlobalSettings::Instance().downloadsFolder(); }
    static void Fault(const std::string& query)
    {
        auto result = server->Client()->Put(("/devserver/faults?" + query).c_str(), "", "text/plain");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 204) << query;
    }
    static long long Hits(const std::string& name)
    {
        auto result = server->Client()->Get(("/devserver/hits?path=/files/" + name).c_str());
        EXPECT_TRUE(result);
        return result ? std::stoll(result->body) : -1;
    }
    static size_t Count(const std::string& level, const std::string& text)
    {
        return Support::CountRecords(Support::ReadLines(Core::LogFilePath()), level, text);
    }
    static size_t CountStartingWith(const std::string& level, const std::string& start)
    {
        size_t n = 0;
        for (const std::string& line : Support::ReadLines(Core::LogFilePath()))
            n += Support::RecordLevel(line) == level && Support::RecordText(line).rfind(start, 0) == 0;
        return n;
    }
    static std::string Stage(const std::string& url, const std::filesystem::path& target)
    {
        return Context + " " + url + " " + Core::PathToUtf8(target);
    }

    static Support::TempDir* data;
    static Support::TempDir* files;
    static Support::DevServerProcess* server;
};
Support::TempDir* DirectDownloaderTest::data = nullptr;
Support::TempDir* DirectDownloaderTest::files = nullptr;
Support::DevServerProcess* DirectDownloaderTest::server = nullptr;

TEST_F(DirectDownloaderTest, ReportsProgressOfTheAnnouncedLength)
{
    const std::string bytes = RandomBytes(200, 1);
    WriteFile(files->path() / "progress.bin", bytes);
    // The server stops after the first byte and after 199 bytes, so those states are seen.
    Fault("path=/files/progress.bin&pauseAt=1,199&pauseMs=300");
    std::vector<int> reports;
    const std::wstring path = DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), Url("progress.bin"),
                                                             "progress.bin", [&](int p) { reports.push_back(p); });

    EXPECT_EQ(path, Core::PathToWide(Downloads() / "progress.bin"));
    EXPECT_TRUE(ReadFile(Downloads() / "progress.bin") == bytes) << "content differs";
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_NE(std::find(reports.begin(), reports.end(), 1), reports.end()) << "1 of 200 bytes";
    // 199 of 200 already rounds to 100, then the last byte reports 100 again.
    EXPECT_GE(std::count(reports.begin(), reports.end(), 100), 2);
    EXPECT_GE(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);
    const std::string stage = Stage(Url("progress.bin"), Downloads() / "progress.bin");
    EXPECT_EQ(Count("TRACE", stage + ": start"), 1u);
    EXPECT_EQ(Count("TRACE", stage + ": successful"), 1u);
}

TEST_F(DirectDownloaderTest, NoReportsWithoutALength)
{
    const std::string bytes = RandomBytes(100000, 2);
    WriteFile(files->path() / "nolength.bin", bytes);
    for (const char* mode : {"chunked", "close"}) {
        SCOPED_TRACE(mode);
        Fault(std::string("path=/files/nolength.bin&noLength=") + mode);
        std::vector<int> reports;
        const std::wstring path = DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), Url("nolength.bin"),
                                                                 "nolength.bin", [&](int p) { reports.push_back(p); });
        EXPECT_FALSE(path.empty());
        EXPECT_TRUE(ReadFile(Downloads() / "nolength.bin") == bytes) << "content differs";
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(DirectDownloaderTest, EmptyCallbackAndEmptyBody)
{
    WriteFile(files->path() / "empty.bin", "");
    std::filesystem::remove(Downloads() / "empty.bin");
    EXPECT_FALSE(
        DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), Url("empty.bin"), "empty.bin", {}).empty());
    EXPECT_TRUE(std::filesystem::exists(Downloads() / "empty.bin"));
    EXPECT_EQ(std::filesystem::file_size(Downloads() / "empty.bin"), 0u);
}

TEST_F(DirectDownloaderTest, TransferFailuresGiveAnEmptyPath)
{
    WriteFile(files->path() / "fails.bin", RandomBytes(5000, 3));
    struct Row
    {
        const char* name;
        std::string fault; // empty: none
        std::string url;
        std::string message; // start of the transfer's failure text
    };
    const Row rows[]{
        {"404", "", Url("missing.bin"), "URLDownloadToFileW: The requested URL returned error: 404"},
        {"500", "path=/files/fails.bin&status=500", Url("fails.bin"),
         "URLDownloadToFileW: The requested URL returned error: 500"},
        {"cut connection", "path=/files/fails.bin&cutAfter=1000", Url("fails.bin"), "URLDownloadToFileW: "},
        {"cut without length", "path=/files/fails.bin&cutAfter=1000&noLength=chunked", Url("fails.bin"),
         "URLDownloadToFileW: "},
        {"empty url", "", "", "URLDownloadToFileW: "},
        {"nobody listening", "", "https://127.0.0.1:1/files/fails.bin", "URLDownloadToFileW: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        if (!row.fault.empty())
            Fault(row.fault);
        const size_t before = CountStartingWith("ERROR", TransferContext + ": failed: " + row.message);
        EXPECT_TRUE(DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), row.url, "failed.bin", {}).empty());
        EXPECT_EQ(CountStartingWith("ERROR", TransferContext + ": failed: " + row.message), before + 1);
        EXPECT_GE(Count("TRACE", Stage(row.url, Downloads() / "failed.bin") + ": failed"), 1u);
    }
}

TEST_F(DirectDownloaderTest, SameUrlTwiceReachesTheServerTwice)
{
    const std::string first = RandomBytes(3000, 4);
    const std::string second = RandomBytes(2000, 5);
    WriteFile(files->path() / "twice.bin", first);
    EXPECT_FALSE(
        DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), Url("twice.bin"), "twice.bin", {}).empty());
    EXPECT_TRUE(ReadFile(Downloads() / "twice.bin") == first) << "content differs";
    WriteFile(files->path() / "twice.bin", second);
    EXPECT_FALSE(
        DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), Url("twice.bin"), "twice.bin", {}).empty());
    EXPECT_TRUE(ReadFile(Downloads() / "twice.bin") == second) << "content differs";
    EXPECT_EQ(Hits("twice.bin"), 2);
}

TEST_F(DirectDownloaderTest, FollowsRedirectsAndReportsOnlyTheFinalTransfer)
{
    const std::string bytes = RandomBytes(700, 6);
    WriteFile(files->path() / "target.bin", bytes);
    Fault("path=/files/moved.bin&status=302&location=/files/target.bin");
    std::vector<int> reports;
    EXPECT_FALSE(
        DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), Url("moved.bin"), "moved.bin", [&](int p) {
            reports.push_back(p);
        }).empty());
    EXPECT_TRUE(ReadFile(Downloads() / "moved.bin") == bytes) << "content differs";
    EXPECT_EQ(Hits("moved.bin"), 1);
    EXPECT_EQ(Hits("target.bin"), 1);
    // The redirect's own short body must not show as a finished transfer before the file starts.
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())) << ::testing::PrintToString(reports);
    EXPECT_EQ(reports.back(), 100);
}

TEST_F(DirectDownloaderTest, RefusesEverySchemeButHttps)
{
    // A plain HTTP server with the same file: what an https URL must never be sent on to.
    httplib::Server plain;
    plain.Get("/plain.bin", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("in clear", "application/octet-stream");
    });
    const int port = plain.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { plain.listen_after_bind(); });
    const std::string clear = "http://127.0.0.1:" + std::to_string(port) + "/plain.bin";
    WriteFile(files->path() / "local.bin", "local");
    Fault("path=/files/to-clear.bin&status=302&location=" + clear);

    struct Row
    {
        const char* name;
        std::string url;
        std::string reason; // how the record starts after "URLDownloadToFileW: "
    };
    const std::string file = "file://" + (files->path() / "local.bin").string();
    const std::string dict = "dict://127.0.0.1:" + std::to_string(port) + "/d:word";
    const Row rows[]{
        // curl's own restriction refuses the redirect; the others never reach curl.
        {"https redirected to http", Url("to-clear.bin"), "Protocol \"http\""},
        {"http", clear, "refused: \"" + clear + "\" is not an https address"},
        {"file", file, "refused: \"" + file + "\" is not an https address"},
        {"dict", dict, "refused: \"" + dict + "\" is not an https address"},
        {"https without a host", "https:///files/x", "refused: \"https:///files/x\" is not an https address"},
    };
    size_t plainHits = 0;
    plain.set_logger([&](const httplib::Request&, const httplib::Response&) { ++plainHits; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(Downloads() / "scheme.bin");
        const std::string failed = TransferContext + ": failed: URLDownloadToFileW: " + row.reason;
        const size_t before = CountStartingWith("ERROR", failed);
        EXPECT_TRUE(DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), row.url, "scheme.bin", {}).empty());
        EXPECT_EQ(CountStartingWith("ERROR", failed), before + 1);
        EXPECT_EQ(Count("TRACE", Stage(row.url, Downloads() / "scheme.bin") + ": successful"), 0u);
        EXPECT_FALSE(std::filesystem::exists(Downloads() / "scheme.bin"));
    }
    plain.stop();
    serving.join();
    EXPECT_EQ(plainHits, 0u) << "nothing went out in clear";
}

TEST_F(DirectDownloaderTest, VerifiesTheServer)
{
    WriteFile(files->path() / "tls.bin", "x");
    Support::TempDir other;
    WriteFile(other / "other.pem", ReadFile(server->caFile()));
    // Without the extra authority the server's certificate is not trusted.
    const std::string failed = TransferContext + ": failed: URLDownloadToFileW: ";
    const size_t untrusted = CountStartingWith("ERROR", failed + "SSL certificate problem");
    unsetenv("VERIDOCK_CA_FILE");
    EXPECT_TRUE(DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), Url("tls.bin"), "tls.bin", {}).empty());
    EXPECT_EQ(CountStartingWith("ERROR", failed + "SSL certificate problem"), untrusted + 1);
    setenv("VERIDOCK_CA_FILE", (other / "missing.pem").c_str(), 1);
    EXPECT_TRUE(DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), Url("tls.bin"), "tls.bin", {}).empty());
    EXPECT_EQ(CountStartingWith("ERROR", failed + "no certificate authority in \"" + (other / "missing.pem").string()),
              1u);
    // The same authority from another file is trusted; the system's authorities stay loaded too.
    setenv("VERIDOCK_CA_FILE", (other / "other.pem").c_str(), 1);
    EXPECT_FALSE(DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), Url("tls.bin"), "tls.bin", {}).empty());
    EXPECT_EQ(Hits("tls.bin"), 1);
}

TEST_F(DirectDownloaderTest, SubfolderInsideTheDownloadsFolder)
{
    WriteFile(files->path() / "nested.bin", "nested");
    const std::wstring stored =
        DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), Url("nested.bin"), "sub\\nested.bin", {});
    EXPECT_EQ(Core::WideToPath(stored), Downloads() / "sub" / "nested.bin");
    EXPECT_EQ(ReadFile(Downloads() / "sub" / "nested.bin"), "nested");
    // A subfolder that does not exist is not created: the transfer fails.
    EXPECT_TRUE(
        DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), Url("nested.bin"), "absent\\nested.bin", {})
            .empty());
    EXPECT_FALSE(std::filesystem::exists(Downloads() / "absent"));
    EXPECT_GE(CountStartingWith("ERROR", TransferContext + ": failed: URLDownloadToFileW: cannot write \""), 1u);
}

TEST_F(DirectDownloaderTest, RefusesNamesThatLeaveTheDownloadsFolder)
{
    WriteFile(files->path() / "hostile.bin", "hostile");
    const std::string outside = (data->path() / "escaped.bin").string();
    const std::string names[]{"..\\escaped.bin",  "../escaped.bin",  "sub\\..\\..\\escaped.bin",
                              "sub/../..",        outside,           "\\\\server\\share\\escaped.bin",
                              "//server/share/x", "C:\\escaped.bin", "c:escaped.bin",
                              "\\escaped.bin"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(
            DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), Url("hostile.bin"), name, {}).empty());
        EXPECT_EQ(CountStartingWith("ERROR", Context + ": failed: file name \"" + name + "\" "), 1u);
    }
    EXPECT_EQ(Hits("hostile.bin"), 0);
    EXPECT_FALSE(std::filesystem::exists(data->path() / "escaped.bin"));
    EXPECT_EQ(CountStartingWith("TRACE", Context + " " + Url("hostile.bin")), 0u);
}

} // namespace
