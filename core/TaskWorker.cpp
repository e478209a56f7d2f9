#include "core/TaskWorker.h"

#include "core/Log.h"

#include <exception>
#include <system_error>
#include <string>

namespace Veridock::Core {

TaskWorker::~TaskWorker()
{
    Stop();
    if (thread.joinable()) // a worker ended by StopNow still needs its thread joined
        thread.join();
}

void TaskWorker::Start()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (running)
        return;
    if (thread.joinable())
        thread.join();
    running = true;
    try {
        thread = std::thread([this] { Loop(); });
    } catch (...) {
        running = false; // no thread to stop or join later
        throw;
    }
    threadId = thread.get_id();
}

void TaskWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!running)
            return;
        running = false;
    }
    workCondition.notify_all();
    resumeCondition.notify_all();
    if (std::this_thread::get_id() == threadId) // a task stopping its own worker can never be joined
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur), "TaskWorker::Stop");
    thread.join();
}

void TaskWorker::Post(Task task, bool priority)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        (priority ? priorityQueue : normalQueue).push_back(std::move(task));
    }
    workCondition.notify_one();
}

void TaskWorker::Pause(bool pause)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        paused = pause;
    }
    resumeCondition.notify_all();
}

void TaskWorker::StopNow()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopNow = true;
    }
    workCondition.notify_all();
    resumeCondition.notify_all();
}

void TaskWorker::ClearPending()
{
    std::deque<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex);
        dropped.swap(normalQueue);
    }
    // Destroyed outside the lock: a task's captures may post or log while they go.
}

void TaskWorker::Loop()
{
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (stopNow)
                return;
            workCondition.wait(lock, [this] {
                return !running || stopNow || !priorityQueue.empty() || !normalQueue.empty();
            });
            // A paused worker still has to hear Stop, or the process would hang at exit.
            resumeCondition.wait(lock, [this] { return !paused || !running || stopNow; });
            if (!running || stopNow)
                return;
            if (!priorityQueue.empty()) {
                task = std::move(priorityQueue.front());
                priorityQueue.pop_front();
            } else if (!normalQueue.empty()) {
                task = std::move(normalQueue.front());
                normalQueue.pop_front();
            }
        }
        if (!task)
            continue;
        try {
            task();
        } catch (const std::exception& e) {
            Log(std::string("Veridock::Core::TaskWorker: task failed with exception: ") + e.what(), LogLevel::Error,
                true);
        } catch (...) {
            Log("Veridock::Core::TaskWorker: task failed with unknown exception", LogLevel::Error, true);
        }
    }
}

} // namespace Veridock::Core
