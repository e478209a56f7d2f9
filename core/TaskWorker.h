#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Veridock::Core {

// Runs tasks one after another on a thread of its own; the priority queue goes first.
class TaskWorker
{
public:
    using Task = std::function<void()>;

    TaskWorker() = default;
    ~TaskWorker();
    TaskWorker(const TaskWorker&) = delete;
    TaskWorker& operator=(const TaskWorker&) = delete;

    void Start();
    // The running task completes; queued tasks are not run. Ends a paused worker too.
    void Stop();
    void Post(Task task, bool priority = false);
    void Pause(bool pause);
    // Leaves the loop after the current task, for the rest of the process.
    void StopNow();
    // Drops the normal queue; the priority queue and the running task are untouched.
    void ClearPending();

    bool IsWorkerThread() const { return std::this_thread::get_id() == threadId; }

private:
    void Loop();

    std::thread thread;
    std::thread::id threadId;
    std::mutex mutex;
    bool running = false;
    bool stopNow = false;
    bool paused = false;
    std::condition_variable workCondition;
    std::condition_variable resumeCondition;
    std::deque<Task> normalQueue;
    std::deque<Task> priorityQueue;
};

} // namespace Veridock::Core
