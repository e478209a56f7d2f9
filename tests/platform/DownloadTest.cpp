// DownloadFile from the devserver on loopback, its authority trusted by the machine.
#include "PlatformCase.h"
#include "TrustedFileServer.h"

#include "core/DirectDownloader.h"
#include "core/GlobalSettings.h"
#include "core/TextEncoding.h"
#include "support/LogCapture.h"
#include "support/PlatformServices.h"
#include "support/RandomBytes.h"

#include <algorithm>
#include <fstream>
#include <iterator>

using Veridock::Test::RandomBytes;

namespace {

namespace fs = std::filesystem;
using Veridock::Core::DirectDownloader;

const std::string stageContext = "Veridock::Core::DirectDownloader::DownloadFile";
const std::string transferContext = "Veridock::Platform::DirectDownloader::Download";

std::string ReadFile(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class Downloads : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        log = new Veridock::Test::LogCapture;
        Veridock::Core::GlobalSettings::Instance().downloadsFolder() =
            Veridock::Core::GlobalSettings::Instance().dataFolder() / "Downloads";
        fs::create_directories(Folder() / "sub");
        server = new Veridock::Test::TrustedFileServer;
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete log;
    }
    void SetUp() override { log->NewLines(); }

    static fs::path Folder() { return Veridock::Core::GlobalSettings::Instance().downloadsFolder(); }
    static std::string Stage(const std::string& url, const fs::path& target)
    {
        return stageContext + " " + url + " " + Veridock::Core::PathToUtf8(target);
    }

    static Veridock::Test::LogCapture* log;
    static Veridock::Test::TrustedFileServer* server;
};
Veridock::Test::LogCapture* Downloads::log = nullptr;
Veridock::Test::TrustedFileServer* Downloads::server = nullptr;

TEST_F(Downloads, StoresTheFileAndReportsProgressUpToAHundred)
{
    const std::string bytes = RandomBytes(300000, 1);
    server->Serve("whole.bin", bytes);
    std::vector<int> reports;
    const std::wstring path = DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), server->Url("whole.bin"),
                                                             "whole.bin", [&](int p) { reports.push_back(p); });

    EXPECT_EQ(path, Veridock::Core::PathToWide(Folder() / "whole.bin"));
    EXPECT_TRUE(ReadFile(Folder() / "whole.bin") == bytes) << "content differs";
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GE(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);
    const std::string stage = Stage(server->Url("whole.bin"), Folder() / "whole.bin");
    EXPECT_EQ(log->NewRecords("TRACE"), (std::vector<std::string>{stage + ": start", stage + ": successful"}));
}

TEST_F(Downloads, SameUrlTwiceFetchesItAgain)
{
    server->Serve("twice.bin", RandomBytes(3000, 2));
    EXPECT_FALSE(
        DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), server->Url("twice.bin"), "twice.bin", {})
            .empty());
    const std::string second = RandomBytes(2000, 3);
    server->Serve("twice.bin", second);
    EXPECT_FALSE(
        DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), server->Url("twice.bin"), "twice.bin", {})
            .empty());
    EXPECT_TRUE(ReadFile(Folder() / "twice.bin") == second) << "the first copy was kept";
}

TEST_F(Downloads, FileNameMayNameAnExistingSubfolder)
{
    const std::string bytes = RandomBytes(1000, 4);
    server->Serve("nested.bin", bytes);
    EXPECT_EQ(DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), server->Url("nested.bin"),
                                             "sub\\nested.bin", {}),
              Veridock::Core::PathToWide(Folder() / "sub" / "nested.bin"));
    EXPECT_TRUE(ReadFile(Folder() / "sub" / "nested.bin") == bytes) << "content differs";
}

TEST_F(Downloads, FileNameInAMissingSubfolderFails)
{
    VERIDOCK_SKIP_UNDER_WINE("fails the transfer when the target's folder does not exist");
    server->Serve("nested.bin", RandomBytes(1000, 4));
    EXPECT_TRUE(DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), server->Url("nested.bin"),
                                               "absent\\nested.bin", {})
                    .empty());
    EXPECT_EQ(log->NewRecords("ERROR").size(), 1u);
}

TEST_F(Downloads, FailuresGiveAnEmptyPathAndTheirRecords)
{
    struct Row
    {
        const char* name;
        std::string url;
    };
    const Row rows[] = {
        {"nobody listening", "https://localhost:1/files/missing.bin"},
        {"empty url", ""},
    };
    for (const Row& row : rows) {
        log->NewLines();
        EXPECT_TRUE(DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), row.url, "failed.bin", {}).empty())
            << row.name;
        const std::vector<std::string> errors = log->NewRecords("ERROR");
        ASSERT_EQ(errors.size(), 1u) << row.name;
        EXPECT_EQ(errors[0].rfind(transferContext + ": failed: URLDownloadToFileW: ", 0), 0u) << errors[0];
    }
}

TEST_F(Downloads, OnlyHttpsIsFetchedOrFollowed)
{
    server->Serve("clear.bin", RandomBytes(300, 7));
    const std::string clear = "http://localhost:1/files/clear.bin";
    const std::string failed = transferContext + ": failed: URLDownloadToFileW: ";
    const auto notHttps = [&](const std::string& url) {
        return failed + "refused: \"" + url + "\" is not an https address";
    };
    struct Row
    {
        const char* name;
        std::string url;
        std::string record; // the ERROR record; empty when the file arrives
    };
    const Row rows[] = {
        {"http", clear, notHttps(clear)},
        {"ftp", "ftp://localhost:1/clear.bin", notHttps("ftp://localhost:1/clear.bin")},
        {"file", "file:///C:/Windows/win.ini", notHttps("file:///C:/Windows/win.ini")},
        {"no host", "https:///files/clear.bin", notHttps("https:///files/clear.bin")},
        {"redirect to https", server->RedirectUrl(server->Url("clear.bin")), ""},
        {"upper-case scheme", "HTTPS" + server->Url("clear.bin").substr(5), ""},
    };
    for (const Row& row : rows) {
        fs::remove(Folder() / "scheme.bin");
        log->NewLines();
        const std::wstring path =
            DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), row.url, "scheme.bin", {});
        const std::vector<std::string> errors = log->NewRecords("ERROR");
        if (row.record.empty()) {
            EXPECT_FALSE(path.empty()) << row.name;
            EXPECT_TRUE(errors.empty()) << row.name;
            continue;
        }
        EXPECT_TRUE(path.empty()) << row.name;
        EXPECT_FALSE(fs::exists(Folder() / "scheme.bin")) << row.name;
        ASSERT_EQ(errors.size(), 1u) << row.name << ": " << testing::PrintToString(errors);
        EXPECT_EQ(errors[0].substr(0, row.record.size()), row.record) << row.name;
    }
}

TEST_F(Downloads, ARedirectThatLeavesHttpsIsRefused)
{
    VERIDOCK_SKIP_UNDER_WINE("reports BINDSTATUS_REDIRECTING with the new address before it follows a redirect, "
                             "so the binding can be aborted there");
    const std::string clear = "http://localhost:1/files/clear.bin";
    const std::string failed = transferContext + ": failed: URLDownloadToFileW: ";
#ifdef _WIN32
    const std::string record = failed + "refused: redirect to \"" + clear + "\" leaves https";
#else
    // libcurl refuses the redirect by its scheme list and gives its own reason.
    const std::string record = failed + "Protocol \"http\"";
#endif
    EXPECT_TRUE(
        DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), server->RedirectUrl(clear), "redirected.bin", {})
            .empty());
    EXPECT_FALSE(fs::exists(Folder() / "redirected.bin"));
    const std::vector<std::string> errors = log->NewRecords("ERROR");
    ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
    EXPECT_EQ(errors[0].substr(0, record.size()), record);
}

TEST_F(Downloads, AnHttpErrorStatusFailsTheTransfer)
{
    VERIDOCK_SKIP_UNDER_WINE("fails the transfer when the server answers with an error status such as 404");
    EXPECT_TRUE(
        DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), server->Url("missing.bin"), "missing.bin", {})
            .empty());
    const std::vector<std::string> errors = log->NewRecords("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(transferContext + ": failed: URLDownloadToFileW: ", 0), 0u) << errors[0];
}

TEST_F(Downloads, AnAddressInPlaceOfTheNameIsCheckedAgainstTheCertificate)
{
    VERIDOCK_SKIP_UNDER_WINE("matches an address in the URL with the certificate's IP address entry");
    const std::string bytes = RandomBytes(500, 5);
    server->Serve("address.bin", bytes);
    EXPECT_FALSE(DirectDownloader::DownloadFile(Veridock::Test::CoreServices(), server->Url("address.bin", "127.0.0.1"),
                                                "address.bin", {})
                     .empty());
    EXPECT_TRUE(ReadFile(Folder() / "address.bin") == bytes) << "content differs";
}

} // namespace
