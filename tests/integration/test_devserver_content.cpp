// The devserver's configuration endpoint, file folder, fault switches and hit counter.
#include "support/DevServerProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>

using namespace Veridock;
namespace Support = Veridock::Test;

namespace {

const char* const ConfigPath = "/api/resources/download/tavrel-installer-config";

class DevServerContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ofstream(files / "a.txt") << "alpha";
        std::filesystem::create_directory(files / "sub");
        std::ofstream(files / "sub" / "b.txt") << "beta";
        std::ofstream(outside / "secret.txt") << "secret";
        std::ofstream(outside / "config.json") << R"({"u":"@BASE_URL@/files/a.txt","v":["@BASE_URL@"]})";
        server = std::make_unique<Support::DevServerProcess>(
            std::vector<std::string>{"--files", files.path().string(), "--config", (outside / "config.json").string()});
        client = server->Client();
    }
    long long Hits(const std::string& path)
    {
        auto result = client->Get(("/devserver/hits?path=" + path).c_str());
        return result && result->status == 200 ? std::stoll(result->body) : -1;
    }

    Support::TempDir files;
    Support::TempDir outside;
    std::unique_ptr<Support::DevServerProcess> server;
    std::unique_ptr<httplib::SSLClient> client;
};

TEST_F(DevServerContentTest, ConfigurationPointsBackAtTheServer)
{
    auto result = client->Get(ConfigPath);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const std::string base = server->baseUrl();
    EXPECT_EQ(result->body, R"({"u":")" + base + R"(/files/a.txt","v":[")" + base + R"("]})");
    EXPECT_EQ(Hits(ConfigPath), 1);
}

TEST_F(DevServerContentTest, ServesOnlyInsideItsFolder)
{
    struct Row
    {
        const char* path;
        int status;
        const char* body;
    };
    const Row rows[]{
        {"/files/a.txt", 200, "alpha"},
        {"/files/sub/b.txt", 200, "beta"},
        {"/files/sub", 404, nullptr},
        {"/files/missing.txt", 404, nullptr},
        {"/files/../secret.txt", 404, nullptr},
        {"/files/sub/../../secret.txt", 404, nullptr},
        {"/files/%2e%2e/secret.txt", 404, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        auto result = client->Get(row.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, row.status);
        if (row.body)
            EXPECT_EQ(result->body, row.body);
        else
            EXPECT_EQ(result->body.find("secret"), std::string::npos);
    }
}

TEST_F(DevServerContentTest, FaultsApplyForTheirCountAndHitsAreCounted)
{
    auto put = [&](const std::string& query) {
        auto result = client->Put(("/devserver/faults?" + query).c_str(), "", "text/plain");
        return result ? result->status : -1;
    };
    EXPECT_EQ(put("path=/files/a.txt&status=503&times=2"), 204);
    EXPECT_EQ(client->Get("/files/a.txt")->status, 503);
    EXPECT_EQ(client->Get("/files/a.txt")->status, 503);
    EXPECT_EQ(client->Get("/files/a.txt")->body, "alpha");
    EXPECT_EQ(Hits("/files/a.txt"), 3);
    EXPECT_EQ(Hits("/files/sub/b.txt"), 0);

    // Until cleared when no count is given; the configuration endpoint takes switches too.
    EXPECT_EQ(put(std::string("path=") + ConfigPath + "&status=500"), 204);
    EXPECT_EQ(client->Get(ConfigPath)->status, 500);
    EXPECT_EQ(client->Get(ConfigPath)->status, 500);
    ASSERT_TRUE(client->Delete("/devserver/faults"));
    EXPECT_EQ(client->Get(ConfigPath)->status, 200);

    // A delayed answer is still the content.
    EXPECT_EQ(put("path=/files/sub/b.txt&delayMs=100&times=1"), 204);
    EXPECT_EQ(client->Get("/files/sub/b.txt")->body, "beta");

    ASSERT_TRUE(client->Delete("/devserver/hits"));
    EXPECT_EQ(Hits("/files/a.txt"), 0);
    EXPECT_EQ(put("status=500"), 400);
    EXPECT_EQ(put("path=/x&noLength=sometimes"), 400);
}

TEST_F(DevServerContentTest, CutConnectionDeliversOnlyThePrefix)
{
    ASSERT_EQ(client->Put("/devserver/faults?path=/files/a.txt&cutAfter=2", "", "text/plain")->status, 204);
    auto result = client->Get("/files/a.txt");
    // The body is announced as 5 bytes and ends after 2: the client sees a failed read.
    EXPECT_FALSE(result && result->status == 200 && result->body == "alpha");
}

} // namespace

TEST(DevServerLifecycle, ServesLoopbackOnlyOverTlsAndStopsCleanlyOnSigterm)
{
    Support::DevServerProcess server;
    EXPECT_EQ(server.baseUrl().rfind("https://127.0.0.1:", 0), 0u) << server.baseUrl();
    std::ifstream ca(server.caFile());
    std::string firstLine;
    std::getline(ca, firstLine);
    EXPECT_EQ(firstLine, "-----BEGIN CERTIFICATE-----");

    // A client that does not trust the server's CA is refused: verification is real.
    const std::string hp = server.hostPort();
    httplib::SSLClient stranger(hp.substr(0, hp.rfind(':')), std::stoi(hp.substr(hp.rfind(':') + 1)));
    stranger.enable_server_certificate_verification(true);
    stranger.set_ca_cert_path("/nonexistent-ca.pem");
    EXPECT_FALSE(stranger.Get("/devserver/logstash"));

    auto trusted = server.Client();
    auto put = trusted->Put("/veridock/logstash/", "one line", "text/plain");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200);
    EXPECT_EQ(server.LogLines(), std::vector<std::string>{"one line"});

    const int status = server.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
