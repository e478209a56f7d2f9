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

} // namespace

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
