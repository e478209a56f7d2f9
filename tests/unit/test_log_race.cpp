// Switching remote posting off while other threads are inside Log must not free the sender
// under them. Run under the thread sanitizer by tests/run-extra.
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "qdependent/RemoteLogSender.h"

#include "support/LogCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace Veridock;
using namespace std::chrono_literals;

namespace {

// Works on its own members well after posting was switched off.
class SlowSink : public Core::RemoteLogSink
{
public:
    SlowSink(std::atomic<int>& destroyed, std::atomic<bool>& entered, std::atomic<bool>& aliveAfterWork)
        : destroyed(destroyed), entered(entered), aliveAfterWork(aliveAfterWork)
    {
    }
    ~SlowSink() override { destroyed.fetch_add(1); }
    void Post(const std::string& line) override
    {
        entered.store(true);
        std::this_thread::sleep_for(100ms);
        received.push_back(line); // freed memory here would be caught by the sanitizers
        aliveAfterWork.store(destroyed.load() == 0);
    }

private:
    std::atomic<int>& destroyed;
    std::atomic<bool>& entered;
    std::atomic<bool>& aliveAfterWork;
    std::vector<std::string> received;
};

class RecordingSink : public Core::RemoteLogSink
{
public:
    void Post(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// The record text at the end of a line, local or remote: what follows the last "] ".
std::string TextOf(const std::string& line)
{
    const size_t at = line.rfind("] ");
    return at == std::string::npos ? line : line.substr(at + 2);
}

} // namespace

// A reader lines up the collector's records with the file's: threads that log at the same time
// must reach the collector in the order of the file.
TEST(LogRace, CollectorGetsTheLinesInTheOrderOfTheFile)
{
    Veridock::Test::LogCapture log;
    log.NewLines();
    auto sink = std::make_shared<RecordingSink>();
    Core::SetRemoteLogSink(sink);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 3000; ++i)
                Core::Log("order " + std::to_string(t) + "." + std::to_string(i), Core::LogLevel::Info, true);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    Core::SetRemoteLogSink(nullptr);

    std::vector<std::string> inFile;
    for (const std::string& line : log.NewLines())
        if (TextOf(line).rfind("order ", 0) == 0)
            inFile.push_back(TextOf(line));
    std::vector<std::string> posted;
    for (const std::string& line : sink->lines)
        posted.push_back(TextOf(line));
    ASSERT_EQ(inFile.size(), 12000u);
    ASSERT_EQ(posted.size(), inFile.size());
    size_t first = 0;
    while (first < inFile.size() && inFile[first] == posted[first])
        ++first;
    EXPECT_EQ(first, inFile.size()) << "the file has \"" << inFile[first] << "\" where the collector got \""
                                    << posted[first] << "\"";
}

TEST(LogRace, SinkOutlivesTheLogCallThatHoldsIt)
{
    Veridock::Test::LogCapture log;
    std::atomic<int> destroyed{0};
    std::atomic<bool> entered{false};
    std::atomic<bool> aliveAfterWork{false};
    Core::SetRemoteLogSink(std::make_shared<SlowSink>(destroyed, entered, aliveAfterWork));
    std::thread logger([] { Core::Log("held", Core::LogLevel::Info, true); });
    while (!entered.load())
        std::this_thread::yield();
    Core::SetRemoteLogSink(nullptr); // the switch-off, while the other thread is inside Post
    logger.join();
    EXPECT_TRUE(aliveAfterWork.load());
    EXPECT_EQ(destroyed.load(), 1) << "the last holder frees the sink exactly once";
}

TEST(LogRace, TogglingRemoteLogWhileThreadsLog)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    Veridock::Test::LogCapture log;
    Core::GlobalSettings::Instance().logUrl().clear(); // posts queue nothing on the network
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&stop, t] {
            int i = 0;
            while (!stop.load())
                Core::Log("thread " + std::to_string(t) + " line " + std::to_string(i++), Core::LogLevel::Info, true);
        });
    }
    for (int round = 0; round < 200; ++round) {
        QDependent::EnableRemoteLog(true);
        QDependent::EnableRemoteLog(true); // a second switch-on keeps the one sender
        QDependent::EnableRemoteLog(false);
    }
    stop.store(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(Core::CurrentRemoteLogSink(), nullptr);
}
