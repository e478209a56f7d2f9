// deploy/nginx's site on Debian's nginx, on loopback, against what the log collector's clients send
// and what the product fetches: the configuration and its signature go out byte for byte; each line
// taken becomes one JSON record holding the line exactly as sent, in order; a line over the cap, a
// client over its rate or a pipeline that is away is refused and leaves no record behind; the
// pipeline variant hands the lines on.
#include "NginxServer.h"
#include "TestMachine.h"

#include "support/DevServerProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using Veridock::Test::NginxServer;
using Veridock::Test::TempDir;
namespace fs = std::filesystem;

namespace {

const char* const kConfigPath = "/api/resources/download/tavrel-installer-config";
const char* const kLines = "/veridock/logstash/";
const size_t kLineMax = 64 * 1024;

void Write(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A site with its own configuration and files folders, under one temporary folder.
struct Site
{
    explicit Site(const std::vector<std::string>& values = {})
        : nginx(folder / "nginx", (fs::create_directories(folder / "config"), folder / "config"),
                (fs::create_directories(folder / "files"), folder / "files"), values)
    {
    }
    TempDir folder;
    NginxServer nginx;
};

int Put(httplib::SSLClient& client, const std::string& body)
{
    auto answer = client.Put(kLines, body, "text/plain");
    return answer ? answer->status : -1;
}

// nginx writes a record once the answer is out: a client can ask before the last one is there.
std::vector<NginxServer::Record> RecordsOnceThere(const NginxServer& nginx, size_t count)
{
    std::vector<NginxServer::Record> records = nginx.Records();
    for (int i = 0; i < 100 && records.size() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        records = nginx.Records();
    }
    return records;
}

std::vector<std::string> RecordedBodies(const NginxServer& nginx, size_t count)
{
    std::vector<std::string> bodies;
    for (const NginxServer::Record& record : RecordsOnceThere(nginx, count)) {
        EXPECT_TRUE(record.parsed) << "not one whole record: " << record.text;
        EXPECT_EQ(record.client, "127.0.0.1") << record.text;
        EXPECT_FALSE(record.time.empty()) << record.text;
        bodies.push_back(record.body);
    }
    return bodies;
}

} // namespace

TEST(NginxSite, ConfigurationSignatureAndFilesGoOutAsTheyAre)
{
    Site site;
    ASSERT_TRUE(site.nginx.Running()) << site.nginx.ErrorLog();
    const std::string config = "{ \"browserCheckUrl\": \"https://example.org/проверка\" }\r\n";
    std::string signature(64, '\0');
    for (size_t i = 0; i < signature.size(); ++i)
        signature[i] = static_cast<char>(i * 37 + 11);
    Write(site.folder / "config/tavrel-installer-config.json", config);
    Write(site.folder / "config/tavrel-installer-config.json.sig", signature);
    Write(site.folder / "files/roots/root.cer", std::string("\x30\x82\x01\x0a", 4));
    Write(site.folder / "files/setup.msi", std::string(300000, 'm'));

    auto client = site.nginx.Client();
    struct Fetch
    {
        std::string path;
        std::string bytes;
        std::string type;
    };
    for (const Fetch& fetch :
         std::vector<Fetch>{{kConfigPath, config, "application/json"},
                            {std::string(kConfigPath) + ".sig", signature, "application/octet-stream"},
                            {"/files/roots/root.cer", std::string("\x30\x82\x01\x0a", 4), "application/octet-stream"},
                            {"/files/setup.msi", std::string(300000, 'm'), "application/octet-stream"}}) {
        auto answer = client->Get(fetch.path.c_str());
        ASSERT_TRUE(answer) << fetch.path;
        EXPECT_EQ(answer->status, 200) << fetch.path;
        EXPECT_TRUE(answer->body == fetch.bytes) << fetch.path << " changed on the way";
        EXPECT_EQ(answer->get_header_value("Content-Type"), fetch.type) << fetch.path;
    }

    struct Refusal
    {
        std::string method;
        std::string path;
        int status;
    };
    for (const Refusal& refusal : std::vector<Refusal>{{"PUT", kConfigPath, 403},
                                                       {"GET", kLines, 403},
                                                       {"GET", "/files/missing.msi", 404},
                                                       {"GET", "/files/", 403},
                                                       {"GET", "/files/../config/tavrel-installer-config.json", 404},
                                                       {"GET", "/devserver/logstash", 404}}) {
        httplib::Request request;
        request.method = refusal.method;
        request.path = refusal.path;
        auto answer = client->send(request);
        ASSERT_TRUE(answer) << refusal.method << " " << refusal.path;
        EXPECT_EQ(answer->status, refusal.status) << refusal.method << " " << refusal.path;
    }
}

TEST(NginxSite, EachLineTakenIsOneRecordAsSentAndALineOverTheCapIsRefused)
{
    Site site;
    ASSERT_TRUE(site.nginx.Running()) << site.nginx.ErrorLog();
    struct Row
    {
        const char* name;
        std::string body;
        int status;
    };
    const std::vector<Row> rows{
        {"a record", "[16 December 06:03:29:893 2026] [INFO] [GUID] [FP] App: \"tavrel-installer\"", 204},
        {"JSON's special letters", "quote \" backslash \\ tab \t newline \n return \r bell \x07 slash / end", 204},
        {"Cyrillic", "Установили КриптоПро CSP", 204},
        {"an empty line", "", 204},
        {"a line at the cap", std::string(kLineMax, 'a'), 204},
        {"a line one byte over the cap", std::string(kLineMax + 1, 'b'), 413},
        {"a line far over the cap", std::string(4 * kLineMax, 'c'), 413},
        {"a record after the refusals", "[16 December 06:03:30:001 2026] [TRACE] [GUID] [FP] still taken", 204},
    };
    auto client = site.nginx.Client();
    std::vector<std::string> taken;
    for (const Row& row : rows) {
        EXPECT_EQ(Put(*client, row.body), row.status) << row.name;
        if (row.status / 100 == 2)
            taken.push_back(row.body);
    }
    const std::vector<std::string> recorded = RecordedBodies(site.nginx, taken.size());
    ASSERT_EQ(recorded.size(), taken.size());
    for (size_t i = 0; i < taken.size(); ++i)
        EXPECT_TRUE(recorded[i] == taken[i]) << "record " << i << " differs from the line sent";
    EXPECT_NE(site.nginx.ErrorLog().find("client intended to send too large body: 65537 bytes"), std::string::npos)
        << site.nginx.ErrorLog();
}

TEST(NginxSite, AClientOverItsRateIsRefusedAndEveryLineTakenIsRecorded)
{
    // Small numbers, so that the burst runs out long before the rate refills it on a busy machine.
    Site site({"LINE_RATE=5r/s", "LINE_BURST=50"});
    ASSERT_TRUE(site.nginx.Running()) << site.nginx.ErrorLog();
    auto client = site.nginx.Client();
    std::vector<std::string> taken;
    int refused = 0;
    for (int i = 0; i < 200; ++i) {
        const std::string line = "line " + std::to_string(i);
        const int status = Put(*client, line);
        if (status == 204)
            taken.push_back(line);
        else if (status == 429)
            ++refused;
        else
            ADD_FAILURE() << line << " answered " << status;
    }
    EXPECT_GE(taken.size(), 50u) << "the burst was not let through";
    EXPECT_GT(refused, 0) << "no line was over the rate";
    EXPECT_EQ(RecordedBodies(site.nginx, taken.size()), taken);
}

TEST(NginxSite, ThePipelineVariantHandsTheLinesOnAndRecordsNothingWhileThePipelineIsAway)
{
    // The devserver's collector stands in for a log pipeline's HTTP input over TLS.
    Veridock::Test::DevServerProcess pipeline;
    const std::string port = pipeline.hostPort().substr(pipeline.hostPort().rfind(':') + 1);
    Site site({"LINES_SCHEME=https", "LINES_UPSTREAM=127.0.0.1:" + port, "LINES_PATH=/veridock/logstash/",
               "LINES_TLS_NAME=localhost", "LINES_CA=" + pipeline.caFile()});
    ASSERT_TRUE(site.nginx.Running()) << site.nginx.ErrorLog();
    auto client = site.nginx.Client();
    const std::vector<std::string> lines{"first line", "второй \"line\"", "third line"};
    for (const std::string& line : lines)
        EXPECT_EQ(Put(*client, line), 200) << line;
    EXPECT_EQ(pipeline.LogLines(), lines);
    EXPECT_EQ(RecordedBodies(site.nginx, lines.size()), lines);

    pipeline.Stop();
    EXPECT_EQ(Put(*client, "while the pipeline is away"), 502);
    // A record for it would be written at once; give it the time a taken line's record needs.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(RecordedBodies(site.nginx, lines.size()), lines);
}

TEST(NginxSite, TheRendererRefusesANameItDoesNotKnowAndOneLeftOut)
{
    const std::string render = (Veridock::Test::SourceDir() / "deploy/nginx/render").string();
    const std::vector<std::string> complete{"SERVER_NAME=veridock.example.org", "TLS_CERT=/etc/ssl/a.pem",
                                            "TLS_KEY=/etc/ssl/a.key", "CONFIG_DIR=/srv/veridock/config",
                                            "FILES_DIR=/srv/veridock/files"};
    struct Row
    {
        const char* name;
        std::vector<std::string> values;
        int status;
        std::string says;
    };
    std::vector<std::string> misspelt = complete;
    misspelt.push_back("LINE_MAXIMUM=1m");
    std::vector<std::string> withoutKey(complete.begin(), complete.begin() + 2);
    withoutKey.insert(withoutKey.end(), complete.begin() + 3, complete.end());
    const std::vector<Row> rows{
        {"every value", complete, 0, ""},
        {"a misspelt name", misspelt, 2, "the template has no @LINE_MAXIMUM@"},
        {"the key left out", withoutKey, 2, "give a value for @TLS_KEY@"},
        {"not NAME=VALUE", {"SERVER_NAME"}, 2, "NAME=VALUE expected"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> argv{render};
        argv.insert(argv.end(), row.values.begin(), row.values.end());
        std::string output, errors;
        EXPECT_EQ(Veridock::Test::RunTool(argv, &output, &errors), row.status) << row.name << ": " << errors;
        EXPECT_NE(errors.find(row.says), std::string::npos) << row.name << ": " << errors;
        if (row.status == 0) {
            EXPECT_NE(output.find("ssl_certificate_key /etc/ssl/a.key;"), std::string::npos) << output;
            EXPECT_EQ(output.find('@'), std::string::npos) << "a name left in the site";
        } else {
            EXPECT_EQ(output, "") << row.name << ": half a site printed";
        }
    }
}
