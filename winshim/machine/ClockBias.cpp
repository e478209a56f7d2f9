// SharedFacts notices a change of machine.json by draining a watch at every question, a system
// call that costs about as much as writing a log record. The clock is asked for every record, so
// here a thread of its own blocks on a watch and counts the changes, and a question only compares
// that count with the one its answer was read at.
#include "FolderKey.h"
#include "MachineFolder.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/inotify.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace WinShim {

namespace fs = std::filesystem;

namespace {

// Written once a writer is done with the file (IN_CLOSE_WRITE) or the name was replaced; a write
// still under way is not a change yet, and the registry's many writes beside it wake nobody.
constexpr uint32_t watchMask =
    IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
    IN_ONLYDIR;
constexpr uint32_t watchGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

struct ClockState
{
    // Kept up by the watching thread.
    std::atomic<unsigned long long> changes{0};
    std::atomic<int> currentWatch{-1}; // -1: the folder is not watched (any more)

    // The rest under mutex.
    std::mutex mutex;
    int inotify = -1; // the watching thread's; -1 while no thread runs
    int watch = -1;
    fs::path folder;
    bool known = false; // bias holds the answer read at seenChanges for key
    std::string key;
    unsigned long long seenChanges = 0;
    int bias = 0;
};

ClockState& State()
{
    static ClockState* state = [] {
        auto* made = new ClockState; // the watching thread uses it until the process ends
        // A child made by fork has no watching thread and shares the parent's queue: it starts over.
        pthread_atfork(nullptr, nullptr, [] {
            ClockState& s = State();
            if (s.inotify >= 0)
                close(s.inotify);
            s.inotify = -1;
            s.watch = -1;
            s.currentWatch.store(-1);
            s.known = false;
        });
        return made;
    }();
    return *state;
}

void WatchChanges(ClockState& state, int inotify)
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(inotify, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // No more news: every question reads the facts again.
            state.currentWatch.store(-1);
            state.changes.fetch_add(1);
            return;
        }
        bool changed = false;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & watchGone) {
                int gone = event->wd; // a folder left behind by a switch is no news
                state.currentWatch.compare_exchange_strong(gone, -1);
                changed = true;
            } else if ((event->mask & IN_Q_OVERFLOW) ||
                       (event->len > 0 && std::strcmp(event->name, "machine.json") == 0)) {
                changed = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        if (changed)
            state.changes.fetch_add(1);
    }
}

// Under the state's mutex: watches the current machine folder; false when it cannot.
bool WatchFolder(ClockState& state)
{
    if (state.inotify < 0) {
        const int inotify = inotify_init1(IN_CLOEXEC);
        if (inotify < 0)
            return false;
        try {
            std::thread(WatchChanges, std::ref(state), inotify).detach();
        } catch (const std::system_error&) {
            close(inotify);
            return false;
        }
        state.inotify = inotify;
    }
    const fs::path folder = MachineFolder();
    if (state.currentWatch.load() >= 0 && folder == state.folder)
        return true;
    const int watch = inotify_add_watch(state.inotify, folder.c_str(), watchMask);
    if (watch < 0)
        return false;
    if (state.watch >= 0 && state.watch != watch)
        inotify_rm_watch(state.inotify, state.watch);
    state.watch = watch;
    state.folder = folder;
    state.currentWatch.store(watch);
    return true;
}

} // namespace

bool ClockBiasMinutes(int& minutes)
{
    ClockState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.known && state.currentWatch.load() >= 0 && state.changes.load() == state.seenChanges &&
        SameFolderKey(state.key)) {
        minutes = state.bias;
        return true;
    }
    state.known = false;
    bool usable = false;
    std::string key = FolderKey(usable);
    // Watching before reading: a change made while we read counts for the next question.
    const bool watched = usable && WatchFolder(state);
    const unsigned long long changes = state.changes.load();
    const std::shared_ptr<const MachineFacts> facts = SharedFacts();
    if (!facts)
        return false;
    minutes = facts->utcOffsetMinutes;
    if (watched) {
        state.known = true;
        state.key = std::move(key);
        state.seenChanges = changes;
        state.bias = minutes;
    }
    return true;
}

} // namespace WinShim
