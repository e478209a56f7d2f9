#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "qdependent/RemoteLogSender.h"
#include "qdependent/TlsTrust.h"

#include "support/DevServerProcess.h"
#include "support/LogCapture.h"
#include "support/LogFile.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace Veridock;
using namespace std::chrono_literals;

namespace {

// Remembers the order in which lines were handed on to the real sender.
class OrderRecorder : public Core::RemoteLogSink
{
public:
    explicit OrderRecorder(std::shared_ptr<QDependent::RemoteLogSender> sender) : sender(std::move(sender)) {}
    void Post(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(line);
        sender->Post(line);
    }
    std::vector<std::string> Order()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return order;
    }

private:
    std::mutex mutex;
    std::vector<std::string> order;
    std::shared_ptr<QDependent::RemoteLogSender> sender;
};

class RemoteLogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new Veridock::Test::DevServerProcess();
        setenv("VERIDOCK_CA_FILE", server->caFile().c_str(), 1);
        ASSERT_TRUE(QDependent::TrustExtraCertificateAuthority());
        capture = new Veridock::Test::LogCapture();
        Core::GlobalSettings::Instance().guid() = "0F8FAD5B-D9CB-469F-A165-70867728950E";
        Core::GlobalSettings::Instance().fingerprint() = "94315350617177124338252554801634035299";
    }
    static void TearDownTestSuite()
    {
        QDependent::EnableRemoteLog(false);
        delete capture;
        delete server;
    }
    void SetUp() override
    {
        server->Client()->Delete("/devserver/logstash");
        Core::GlobalSettings::Instance().logUrl() = server->baseUrl() + "/veridock/logstash/";
    }
    void TearDown() override { QDependent::EnableRemoteLog(false); }

    // Waits until the collector holds count lines (or a generous limit passes).
    static std::vector<std::string> WaitForLines(size_t count)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < 300; ++i) {
            lines = server->LogLines();
            if (lines.size() >= count)
                break;
            std::this_thread::sleep_for(100ms);
        }
        return lines;
    }

    static Veridock::Test::DevServerProcess* server;
    static Veridock::Test::LogCapture* capture;
};

Veridock::Test::DevServerProcess* RemoteLogTest::server = nullptr;
Veridock::Test::LogCapture* RemoteLogTest::capture = nullptr;

} // namespace

TEST_F(RemoteLogTest, LinesFromThreeThreadsArriveWholeAndInPostingOrder)
{
    auto sender = std::make_shared<QDependent::RemoteLogSender>();
    auto recorder = std::make_shared<OrderRecorder>(sender);
    Core::SetRemoteLogSink(recorder);
    std::vector<std::thread> threads;
    const int perThread[] = {67, 67, 66};
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([t, &perThread] {
            for (int i = 0; i < perThread[t]; ++i)
                Core::Log("thread " + std::to_string(t) + " line " + std::to_string(i) + " Проверка ПК",
                          Core::LogLevel::Info, true);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::vector<std::string> arrived = WaitForLines(200);
    Core::SetRemoteLogSink(nullptr);
    sender.reset();
    EXPECT_EQ(arrived, recorder->Order());
    ASSERT_EQ(arrived.size(), 200u);
    for (const std::string& line : arrived) {
        EXPECT_NE(line.find("] [INFO] [0F8FAD5B-D9CB-469F-A165-70867728950E] [94315350617177124338252554801634035299] "
                            "thread "),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(" Проверка ПК"), std::string::npos) << line;
    }
}

TEST_F(RemoteLogTest, OnlyPostedRecordsAreUploaded)
{
    QDependent::EnableRemoteLog(true);
    Core::Log("kept local", Core::LogLevel::Info, false);
    Core::Log("sent", Core::LogLevel::Warn, true);
    Core::Log("last", Core::LogLevel::Trace, true);
    const auto lines = WaitForLines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Veridock::Test::RecordText(lines[0]),
              "[0F8FAD5B-D9CB-469F-A165-70867728950E] [94315350617177124338252554801634035299] sent");
    EXPECT_EQ(Veridock::Test::RecordLevel(lines[1]), "TRACE");
    const auto local = capture->Lines();
    EXPECT_EQ(Veridock::Test::CountRecords(local, "INFO", "kept local"), 1u);
    EXPECT_EQ(Veridock::Test::CountRecords(local, "WARN", "sent"), 1u) << "the local line carries no GUID or fingerprint";
}

TEST_F(RemoteLogTest, EmptyLogUrlUploadsNothing)
{
    Core::GlobalSettings::Instance().logUrl().clear();
    QDependent::EnableRemoteLog(true);
    Core::Log("nowhere", Core::LogLevel::Error, true);
    QDependent::EnableRemoteLog(false);
    // A marker through a working URL shows the collector was reachable all along.
    Core::GlobalSettings::Instance().logUrl() = server->baseUrl() + "/veridock/logstash/";
    QDependent::EnableRemoteLog(true);
    Core::Log("marker", Core::LogLevel::Info, true);
    const auto lines = WaitForLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("marker"), std::string::npos);
}

TEST_F(RemoteLogTest, UnreachableCollectorDoesNotStopLaterLines)
{
    Core::GlobalSettings::Instance().logUrl() = "https://127.0.0.1:1/veridock/logstash/";
    QDependent::EnableRemoteLog(true);
    Core::Log("lost", Core::LogLevel::Info, true);
    Core::GlobalSettings::Instance().logUrl() = server->baseUrl() + "/veridock/logstash/";
    Core::Log("after", Core::LogLevel::Info, true);
    const auto lines = WaitForLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("after"), std::string::npos);
}

TEST_F(RemoteLogTest, SwitchingOffReturnsWhileTheCollectorNeverAnswers)
{
    // Takes connections into its backlog and never reads: the upload hangs until it is cut.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 16), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    Core::GlobalSettings::Instance().logUrl() =
        "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/veridock/logstash/";
    QDependent::EnableRemoteLog(true);
    Core::Log("into the void", Core::LogLevel::Info, true);
    Core::Log("queued behind it", Core::LogLevel::Info, true);
    std::this_thread::sleep_for(500ms); // the first upload is under way
    auto off = std::async(std::launch::async, [] { QDependent::EnableRemoteLog(false); });
    EXPECT_EQ(off.wait_for(20s), std::future_status::ready) << "switching posting off hangs on a silent collector";
    close(listener);
}
