#include "core/TaskWorker.h"

#include "support/LogCapture.h"
#include "support/LogFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Veridock::Core::TaskWorker;
using namespace std::chrono_literals;

namespace {

// Records task names in the order they ran.
struct Journal
{
    std::mutex mutex;
    std::vector<std::string> names;
    void Add(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        names.push_back(name);
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return names;
    }
};

// A task that signals when it starts and runs until released.
struct Gate
{
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};
    TaskWorker::Task Task(Journal& journal, const std::string& name)
    {
        return [this, &journal, name] {
            started.set_value();
            released.wait();
            journal.Add(name);
        };
    }
};

void Drain(TaskWorker& worker)
{
    std::promise<void> done;
    worker.Post([&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
}

} // namespace

TEST(TaskWorker, PriorityTaskOvertakesWaitingNormalTasks)
{
    TaskWorker worker;
    worker.Start();
    Journal journal;
    Gate a;
    worker.Post(a.Task(journal, "A"));
    a.started.get_future().wait();
    worker.Post([&] { journal.Add("B"); });
    worker.Post([&] { journal.Add("C"); }, true);
    a.release.set_value();
    Drain(worker);
    EXPECT_EQ(journal.Get(), (std::vector<std::string>{"A", "C", "B"}));
}

TEST(TaskWorker, PauseLetsRunningTaskFinishAndHoldsTheNext)
{
    TaskWorker worker;
    worker.Start();
    Journal journal;
    Gate a;
    worker.Post(a.Task(journal, "A"));
    a.started.get_future().wait();
    worker.Pause(true);
    std::promise<void> bRan;
    worker.Post([&] {
        journal.Add("B");
        bRan.set_value();
    });
    a.release.set_value();
    auto bFuture = bRan.get_future();
    EXPECT_EQ(bFuture.wait_for(300ms), std::future_status::timeout);
    EXPECT_EQ(journal.Get(), (std::vector<std::string>{"A"}));
    worker.Pause(false);
    EXPECT_EQ(bFuture.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(journal.Get(), (std::vector<std::string>{"A", "B"}));
}

TEST(TaskWorker, StopCompletesRunningTaskAndDropsQueued)
{
    Journal journal;
    {
        TaskWorker worker;
        worker.Start();
        Gate a;
        worker.Post(a.Task(journal, "A"));
        a.started.get_future().wait();
        worker.Post([&] { journal.Add("B"); });
        worker.Post([&] { journal.Add("C"); }, true);
        std::thread releaser([&] {
            std::this_thread::sleep_for(100ms);
            a.release.set_value();
        });
        worker.Stop();
        releaser.join();
        EXPECT_EQ(journal.Get(), (std::vector<std::string>{"A"}));
    }
    EXPECT_EQ(journal.Get(), (std::vector<std::string>{"A"}));
}

TEST(TaskWorker, StopReturnsOnPausedWorkerWithQueuedTasks)
{
    Journal journal;
    TaskWorker worker;
    worker.Start();
    worker.Pause(true);
    worker.Post([&] { journal.Add("never"); });
    auto stopped = std::async(std::launch::async, [&] { worker.Stop(); });
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready) << "Stop hangs on a paused worker";
    EXPECT_TRUE(journal.Get().empty());
}

TEST(TaskWorker, DestructorReturnsOnPausedWorker)
{
    auto destroyed = std::async(std::launch::async, [] {
        TaskWorker worker;
        worker.Start();
        worker.Pause(true);
        worker.Post([] {});
    });
    ASSERT_EQ(destroyed.wait_for(10s), std::future_status::ready);
}

TEST(TaskWorker, StopNowRunsNoFurtherTaskAndLaterPostsOnlyQueue)
{
    Journal journal;
    TaskWorker worker;
    worker.Start();
    Gate a;
    worker.Post(a.Task(journal, "A"));
    a.started.get_future().wait();
    worker.StopNow();
    worker.Post([&] { journal.Add("B"); });
    a.release.set_value();
    std::this_thread::sleep_for(200ms);
    worker.Post([&] { journal.Add("C"); }, true);
    std::this_thread::sleep_for(200ms);
    // At most one task after StopNow; this loop ends at once.
    EXPECT_EQ(journal.Get(), (std::vector<std::string>{"A"}));
    worker.Stop();
}

TEST(TaskWorker, ClearPendingDropsOnlyTheNormalQueue)
{
    Journal journal;
    TaskWorker worker;
    worker.Start();
    Gate a;
    worker.Post(a.Task(journal, "A"));
    a.started.get_future().wait();
    worker.Post([&] { journal.Add("B"); });
    worker.Post([&] { journal.Add("P"); }, true);
    worker.ClearPending();
    a.release.set_value();
    Drain(worker);
    EXPECT_EQ(journal.Get(), (std::vector<std::string>{"A", "P"}));
}

TEST(TaskWorker, ThrowingTaskIsLoggedAndWorkerGoesOn)
{
    Veridock::Test::LogCapture log;
    Journal journal;
    TaskWorker worker;
    worker.Start();
    worker.Post([] { throw std::runtime_error("boom"); });
    worker.Post([] { throw 42; });
    worker.Post([&] { journal.Add("after"); });
    Drain(worker);
    EXPECT_EQ(journal.Get(), (std::vector<std::string>{"after"}));
    const auto lines = log.Lines();
    EXPECT_EQ(Veridock::Test::CountRecords(lines, "ERROR",
                                           "Veridock::Core::TaskWorker: task failed with exception: boom"),
              1u);
    EXPECT_EQ(Veridock::Test::CountRecords(lines, "ERROR",
                                           "Veridock::Core::TaskWorker: task failed with unknown exception"),
              1u);
}

TEST(TaskWorker, StopFromTheWorkerItselfIsRefused)
{
    TaskWorker worker;
    worker.Start();
    std::promise<std::string> error;
    worker.Post([&] {
        try {
            worker.Stop();
            error.set_value("");
        } catch (const std::system_error& e) {
            error.set_value(e.code() == std::errc::resource_deadlock_would_occur ? "deadlock" : e.what());
        }
    });
    EXPECT_EQ(error.get_future().get(), "deadlock");
}
