// The devserver's configuration endpoint, file folder, fault switches and hit counter.
#include "support/DevServerProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

// A plain TCP connection to the server that says nothing; -1 when it cannot connect.
int ConnectSilently(const Support::DevServerProcess& server)
{
    const std::string hp = server.hostPort();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(hp.substr(hp.rfind(':') + 1))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// The server's end of the client's connection, taken over from the server process so that its
// socket options can be read; -1 when it cannot be found.
int ServerEndOf(const Support::DevServerProcess& server, int client)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
    const unsigned long clientPort = ntohs(local.sin_port);
    const std::string proc = "/proc/" + std::to_string(server.pid());
    // The server's entry is the one whose remote end is the client's port; it names the inode.
    std::ifstream table(proc + "/net/tcp");
    std::string line;
    std::string inode;
    std::getline(table, line);
    while (inode.empty() && std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, localAddress, remoteAddress, state, queues, timer, retransmits, uid, timeout, node;
        fields >> slot >> localAddress >> remoteAddress >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            node;
        if (std::stoul(remoteAddress.substr(remoteAddress.find(':') + 1), nullptr, 16) == clientPort)
            inode = node;
    }
    const std::string target = "socket:[" + inode + "]";
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() != target)
            continue;
        // Through syscall: this C library's header declares the two calls without C linkage.
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, server.pid(), 0));
        const int fd =
            pidfd >= 0
                ? static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, std::stoi(entry.path().filename().string()), 0))
                : -1;
        if (pidfd >= 0)
            close(pidfd);
        return fd;
    }
    return -1;
}

// Runs the devserver with these arguments (shell words) to its end: its exit status, and its
// output and errors in text.
int RunDevServer(const std::string& arguments, std::string* text)
{
    FILE* pipe = popen((std::string(VERIDOCK_DEVSERVER_PATH) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        *text += buffer;
    return pclose(pipe);
}

} // namespace

TEST(DevServerLimits, HelpIsUsageNotAnError)
{
    std::string text;
    const int status = RunDevServer("--help", &text);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(text.rfind("usage: veridock-devserver", 0), 0u) << text;
    EXPECT_NE(text.find("--max-body"), std::string::npos) << text;
}

TEST(DevServerLimits, ListensOnlyOnLoopbackOrAPrivateTenNetwork)
{
    // Anything else could put the server where another machine reaches it.
    for (const char* address : {"0.0.0.0", "192.168.1.10", "::1", "localhost", "10.0.0"}) {
        std::string text;
        const int status = RunDevServer(std::string("--listen ") + address, &text);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << address << ": status " << status;
        EXPECT_NE(text.find("--listen wants an IPv4 address in 127.0.0.0/8 or 10.0.0.0/8"), std::string::npos)
            << address << ": " << text;
    }
    Support::DevServerProcess server({"--listen", "127.0.0.2"});
    EXPECT_EQ(server.baseUrl().rfind("https://127.0.0.2:", 0), 0u) << server.baseUrl();
    EXPECT_TRUE(server.Client()->Get("/devserver/logstash")) << "nothing answers at " << server.baseUrl();
}

TEST(DevServerLimits, LargeBodiesAreRefusedWith413)
{
    Support::DevServerProcess server({"--max-body", "1000"});
    auto client = server.Client();
    auto small = client->Put("/veridock/logstash/", std::string(1000, 's'), "text/plain");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 200);
    auto large = client->Put("/veridock/logstash/", std::string(1001, 'L'), "text/plain");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    EXPECT_EQ(server.LogLines(), std::vector<std::string>{std::string(1000, 's')});

    // The default cap keeps a body of some megabytes out of memory too.
    Support::DevServerProcess byDefault;
    auto huge = byDefault.Client()->Put("/veridock/logstash/", std::string(8 * 1024 * 1024, 'H'), "text/plain");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);
    EXPECT_TRUE(byDefault.LogLines().empty());
}

TEST(DevServerLimits, ConnectionThatNeverStartsTlsIsDroppedSoon)
{
    Support::DevServerProcess server;
    const int idle = ConnectSilently(server);
    ASSERT_GE(idle, 0);
    // The server ends the connection after its handshake time-out (1.5 s); the library's default
    // read time-out of 5 s, which held a thread per idle peer, lies beyond this wait.
    pollfd watch{idle, POLLIN, 0};
    ASSERT_EQ(poll(&watch, 1, 4000), 1) << "still open after 4 s";
    char byte = 0;
    EXPECT_EQ(recv(idle, &byte, 1, 0), 0) << "closed by the server";
    close(idle);
    // Meanwhile and afterwards the server answers.
    EXPECT_EQ(server.Client()->Get("/devserver/logstash")->status, 200);
}

TEST(DevServerLimits, AnswersGoOutWithoutWaitingForDelayedAcks)
{
    Support::DevServerProcess server;
    const int client = ConnectSilently(server);
    ASSERT_GE(client, 0);
    int serverEnd = -1;
    for (int i = 0; i < 50 && serverEnd < 0; ++i) {
        serverEnd = ServerEndOf(server, client);
        if (serverEnd < 0)
            usleep(20000);
    }
    ASSERT_GE(serverEnd, 0) << "the server's end of the connection";
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(getsockopt(serverEnd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
    close(serverEnd);
    close(client);
}

// Clients under test may know the server by another name (one only a proxy resolves): the
// configuration's addresses carry the first such name. The names go into the certificate, so
// anything but a host name is refused: a comma would slip further names in.
TEST(DevServerLimits, OtherHostNamesReachTheConfigurationAndMustBeHostNames)
{
    Support::TempDir folder;
    std::ofstream(folder.path() / "config.json") << R"({"u":"@BASE_URL@/files/a.txt"})";
    Support::DevServerProcess server(
        {"--host", "veridock-devhost", "--host", "veridock-logs", "--config", (folder.path() / "config.json").string()});
    auto result = server.Client()->Get(ConfigPath);
    ASSERT_TRUE(result);
    const std::string port = server.hostPort().substr(server.hostPort().rfind(':'));
    EXPECT_EQ(result->body, R"({"u":"https://veridock-devhost)" + port + R"(/files/a.txt"})");

    for (const char* name : {"evil,DNS:example.org", "a b", ""}) {
        std::string text;
        const int status = RunDevServer(std::string("--host '") + name + "'", &text);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << name << ": status " << status;
        EXPECT_NE(text.find("--host wants a host name"), std::string::npos) << text;
    }
}
