#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "qdependent/RemoteLogSender.h"
#include "qdependent/TlsTrust.h"

#include "support/DevServerProcess.h"
#include "support/LogCapture.h"
#include "support/LogFile.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

// A loopback listener of its own; port() is where it listens.
class Listener
{
public:
    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd, 64);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        portNumber = ntohs(address.sin_port);
    }
    ~Listener() { close(fd); }
    int port() const { return portNumber; }
    int descriptor() const { return fd; }

private:
    int fd = -1;
    int portNumber = 0;
};

// A plain-HTTP collector that reads each PUT whole, keeps its body and then ends the connection,
// with or without answering first: the sender cannot reuse any connection it opens.
class ClosingCollector
{
public:
    explicit ClosingCollector(bool answerFirst) : answerFirst(answerFirst), thread([this] { Serve(); }) {}
    ~ClosingCollector()
    {
        stop = true;
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(listener.port()) + "/veridock/logstash/"; }
    std::vector<std::string> Bodies()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bodies;
    }
    int Connections() const { return connections; }

private:
    void Serve()
    {
        while (!stop) {
            pollfd waiting{listener.descriptor(), POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = accept(listener.descriptor(), nullptr, nullptr);
            if (client < 0)
                continue;
            ++connections;
            std::string request;
            char buffer[4096];
            size_t headEnd = std::string::npos;
            size_t length = 0;
            while (headEnd == std::string::npos || request.size() < headEnd + 4 + length) {
                const ssize_t got = recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(got));
                if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
                    const size_t field = request.find("Content-Length: ");
                    length = field < headEnd ? std::stoul(request.substr(field + 16)) : 0;
                }
            }
            if (headEnd != std::string::npos && request.size() >= headEnd + 4 + length) {
                std::lock_guard<std::mutex> lock(mutex);
                bodies.push_back(request.substr(headEnd + 4, length));
            }
            if (answerFirst) {
                const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
                send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
            }
            close(client);
        }
    }

    Listener listener;
    const bool answerFirst;
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
    std::mutex mutex;
    std::vector<std::string> bodies;
    std::thread thread;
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
    EXPECT_EQ(Veridock::Test::CountRecords(local, "WARN", "sent"), 1u)
        << "the local line carries no GUID or fingerprint";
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

TEST_F(RemoteLogTest, SwitchingOffEndsWithinTheFlushBoundWhileTheCollectorNeverAnswers)
{
    // Takes connections into its backlog and never reads: every upload hangs until it is cut.
    Listener silent;
    Core::GlobalSettings::Instance().logUrl() =
        "https://127.0.0.1:" + std::to_string(silent.port()) + "/veridock/logstash/";
    QDependent::EnableRemoteLog(true);
    Core::Log("into the void", Core::LogLevel::Info, true);
    Core::Log("queued behind it", Core::LogLevel::Info, true);
    Core::Log("and the last", Core::LogLevel::Info, true);
    std::this_thread::sleep_for(300ms); // the first upload is under way
    capture->NewLines();
    const auto start = std::chrono::steady_clock::now();
    auto off = std::async(std::launch::async, [] { QDependent::EnableRemoteLog(false); });
    ASSERT_EQ(off.wait_for(QDependent::RemoteLogSender::kExitFlush + 2s), std::future_status::ready)
        << "switching posting off outlasts its bound on a silent collector";
    EXPECT_GE(std::chrono::steady_clock::now() - start, QDependent::RemoteLogSender::kExitFlush - 100ms)
        << "the queue was given up before its time";
    EXPECT_EQ(capture->NewRecords("WARN"), std::vector<std::string>{"3 lines not sent"});
}

TEST_F(RemoteLogTest, QueuedLinesAreStillSentWhenPostingIsSwitchedOff)
{
    QDependent::EnableRemoteLog(true);
    for (int i = 0; i < 40; ++i)
        Core::Log("closing line " + std::to_string(i), Core::LogLevel::Info, true);
    capture->NewLines();
    QDependent::EnableRemoteLog(false);
    const std::vector<std::string> lines = server->LogLines();
    ASSERT_EQ(lines.size(), 40u) << "lines queued at the switch-off were dropped";
    for (int i = 0; i < 40; ++i)
        EXPECT_NE(lines[i].find("] closing line " + std::to_string(i)), std::string::npos) << lines[i];
    EXPECT_TRUE(capture->NewRecords("WARN").empty()) << "nothing was dropped, so nothing is reported";
}

TEST_F(RemoteLogTest, ACollectorThatClosesEveryConnectionGetsEveryLineOnceInOrder)
{
    for (const bool answerFirst : {false, true}) {
        SCOPED_TRACE(answerFirst ? "answers, then closes" : "closes without answering");
        ClosingCollector collector(answerFirst);
        Core::GlobalSettings::Instance().logUrl() = collector.url();
        QDependent::EnableRemoteLog(true);
        std::vector<std::string> sent;
        for (int i = 0; i < 25; ++i) {
            sent.push_back("closing collector line " + std::to_string(i));
            Core::Log(sent.back(), Core::LogLevel::Info, true);
        }
        std::vector<std::string> bodies;
        for (int i = 0; i < 300 && bodies.size() < sent.size(); ++i) {
            std::this_thread::sleep_for(20ms);
            bodies = collector.Bodies();
        }
        QDependent::EnableRemoteLog(false);
        bodies = collector.Bodies();
        ASSERT_EQ(bodies.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            const std::string ending = "] " + sent[i];
            EXPECT_TRUE(bodies[i].size() > ending.size() &&
                        bodies[i].compare(bodies[i].size() - ending.size(), ending.size(), ending) == 0)
                << "line " << i << ": " << bodies[i];
        }
        EXPECT_EQ(collector.Connections(), static_cast<int>(sent.size())) << "one connection, one try, per line";
    }
}
