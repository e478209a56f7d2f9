#include "MachineFolder.h"

#include "FolderKey.h"
#include "RegistryStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WinShim {

namespace fs = std::filesystem;

namespace {

// Holds an exclusive lock on a file for its lifetime.
class FileLock
{
public:
    explicit FileLock(const fs::path& file) : fd_(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

std::string Dword(DWORD value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string Text(const std::string& value)
{
    return value + '\0';
}

LONG SeedRegistry(RegistryStore& registry, const MachineFacts& facts)
{
    return registry.Transaction([&]() -> LONG {
        KeyId key = 0;
        LONG status = ERROR_SUCCESS;
        for (const char* path : {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                                 "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                                 "SOFTWARE\\Classes", "SOFTWARE\\Clients\\StartMenuInternet"}) {
            if ((status = registry.Create(LocalMachineKey, path, key)) != ERROR_SUCCESS)
                return status;
        }
        if ((status = registry.Create(LocalMachineKey, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", key)) ||
            (status = registry.Set(key, "ProgramFilesDir", REG_SZ, Text("C:\\Program Files"))) ||
            (status = registry.Set(key, "ProgramFilesDir (x86)", REG_SZ, Text("C:\\Program Files (x86)"))))
            return status;
        const bool eleven = facts.major == 10 && facts.build >= 22000;
        if ((status = registry.Create(LocalMachineKey, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", key)) ||
            (status = registry.Set(key, "CurrentMajorVersionNumber", REG_DWORD, Dword(facts.major))) ||
            (status = registry.Set(key, "CurrentMinorVersionNumber", REG_DWORD, Dword(facts.minor))) ||
            (status = registry.Set(key, "CurrentBuild", REG_SZ, Text(std::to_string(facts.build)))) ||
            (status = registry.Set(key, "ProductName", REG_SZ, Text(eleven ? "Windows 11 Pro" : "Windows Pro"))))
            return status;
        // The shell's link class, which COM looks up before it makes a shell link.
        if ((status = registry.Create(
                 LocalMachineKey, "SOFTWARE\\Classes\\CLSID\\{00021401-0000-0000-C000-000000000046}\\InprocServer32",
                 key)) ||
            (status = registry.Set(key, "", REG_EXPAND_SZ, Text("%SystemRoot%\\System32\\windows.storage.dll"))) ||
            (status = registry.Set(key, "ThreadingModel", REG_SZ, Text("Both"))))
            return status;
        for (const char* path : {"Software\\Microsoft\\Windows\\CurrentVersion", "Software\\Classes"}) {
            if ((status = registry.Create(CurrentUserKey, path, key)) != ERROR_SUCCESS)
                return status;
        }
        return ERROR_SUCCESS;
    });
}

bool LayOut(const fs::path& folder, const MachineFacts& facts, std::string& error)
{
    const fs::path drive = DriveC(folder);
    const fs::path profile = UserProfile(folder, facts);
    std::error_code ec;
    for (const fs::path& sub : {drive / "Program Files", drive / "Program Files (x86)", drive / "ProgramData",
                                drive / "Windows/System32/wbem", drive / "Users/Public/Desktop",
                                profile / "AppData/Roaming", profile / "AppData/Local", profile / "Desktop"}) {
        fs::create_directories(sub, ec);
        if (ec) {
            error = "cannot create " + sub.string() + ": " + ec.message();
            return false;
        }
    }
    if (fs::is_regular_file(WmicSource(), ec)) {
        const fs::path wmic = drive / "Windows/System32/wbem/wmic.exe";
        fs::copy_file(WmicSource(), wmic, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "cannot install wmic.exe: " + ec.message();
            return false;
        }
    }
    LONG status = ERROR_SUCCESS;
    std::shared_ptr<RegistryStore> registry = RegistryStore::ForMachine(folder, status);
    if (registry)
        status = SeedRegistry(*registry, facts);
    if (status != ERROR_SUCCESS) {
        error = "cannot create the registry (status " + std::to_string(status) + ")";
        return false;
    }
    return WriteFacts(folder / "machine.json", facts, error);
}

} // namespace

fs::path MachineFolder()
{
    if (const char* machine = std::getenv("VERIDOCK_MACHINE"); machine && *machine)
        return fs::absolute(machine);
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return fs::path(data) / "veridock/machine";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local/share/veridock/machine";
}

bool CreateMachine(const fs::path& folder, const MachineFacts& facts, std::string& error)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    FileLock lock(folder / ".machine.lock");
    if (!lock.Held()) {
        error = "cannot lock " + folder.string();
        return false;
    }
    return LayOut(folder, facts, error);
}

fs::path CurrentMachine(std::string* error)
{
    const fs::path folder = MachineFolder();
    if (fs::exists(folder / "machine.json"))
        return folder;
    std::string reason;
    std::error_code ec;
    fs::create_directories(folder, ec);
    FileLock lock(folder / ".machine.lock");
    // Another process may have finished the machine while we waited for the lock.
    if (fs::exists(folder / "machine.json"))
        return folder;
    if (!ec && lock.Held() && LayOut(folder, DefaultFacts(), reason))
        return folder;
    const std::string why = ec ? ec.message() : !lock.Held() ? "cannot lock " + folder.string() : reason;
    ReportMachineFault("cannot create the machine " + folder.string() + ": " + why);
    if (error)
        *error = why;
    return {};
}

namespace {

// Notices changes in the machine folder without a path lookup per question: an inotify watch,
// drained without blocking. Events are queued when the change is made, so a change this or any
// other process made before the question is always seen.
class FolderWatch
{
public:
    ~FolderWatch() { Close(); }

    // Watches folder from now on; false when the system gives no watch (the caller then looks).
    bool Start(const fs::path& folder)
    {
        Close();
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0)
            return false;
        const uint32_t mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                              IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        if (inotify_add_watch(fd_, folder.c_str(), mask) < 0) {
            Close();
            return false;
        }
        return true;
    }

    // True while nothing happened to the folder itself or to the file called name in it.
    bool Unchanged(const char* name)
    {
        if (fd_ < 0)
            return false;
        alignas(inotify_event) char buffer[4096];
        bool unchanged = true;
        while (true) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) ||
                    (event->len > 0 && std::strcmp(event->name, name) == 0))
                    unchanged = false;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (!unchanged)
            Close();
        return unchanged;
    }

    // A child made by fork shares the queue with its parent: it takes a watch of its own.
    void Close()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct FactsCache
{
    std::mutex mutex;
    std::string key;
    bool watched = false; // facts is kept up to date by watch
    FolderWatch watch;
    fs::path file;
    ino_t inode = 0;
    timespec time{};
    std::shared_ptr<const MachineFacts> facts;
};

FactsCache& Cache()
{
    static FactsCache* cache = [] {
        auto* made = new FactsCache; // lives as long as the process: used from exit handlers too
        pthread_atfork(nullptr, nullptr, [] {
            Cache().watch.Close();
            Cache().watched = false;
        });
        return made;
    }();
    return *cache;
}

} // namespace

std::shared_ptr<const MachineFacts> SharedFacts()
{
    FactsCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // A watch is only kept for a usable key, so a cache that is watched was made from one.
    if (cache.facts && cache.watched && SameFolderKey(cache.key) && cache.watch.Unchanged("machine.json"))
        return cache.facts;
    bool usable = false;
    const std::string key = FolderKey(usable);
    const fs::path machine = CurrentMachine();
    if (machine.empty()) {
        cache.facts.reset();
        return nullptr;
    }
    // Watching before reading: a change made while we read is noticed on the next question.
    const bool watched = usable && cache.watch.Start(machine);
    const fs::path file = machine / "machine.json";
    struct stat info
    {
    };
    if (stat(file.c_str(), &info) != 0) {
        cache.facts.reset();
        return nullptr;
    }
    // Without a watch, the file's identity and time tell whether it changed since it was read.
    const bool same = !watched && !cache.watched && cache.facts && file == cache.file && info.st_ino == cache.inode &&
                      info.st_mtim.tv_sec == cache.time.tv_sec && info.st_mtim.tv_nsec == cache.time.tv_nsec;
    if (!same) {
        std::string error;
        auto read = std::make_shared<MachineFacts>();
        if (!ReadFacts(file, *read, error)) {
            ReportMachineFault("damaged machine: " + error);
            cache.facts.reset();
            return nullptr;
        }
        cache.facts = std::move(read);
    }
    cache.key = key;
    cache.watched = watched;
    cache.file = file;
    cache.inode = info.st_ino;
    cache.time = info.st_mtim;
    return cache.facts;
}

bool CurrentFacts(MachineFacts& facts)
{
    const std::shared_ptr<const MachineFacts> current = SharedFacts();
    if (!current)
        return false;
    facts = *current;
    return true;
}

void ReportMachineFault(const std::string& message)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (reported.insert(message).second)
        std::fprintf(stderr, "winshim: %s\n", message.c_str());
}

fs::path DriveC(const fs::path& machine)
{
    return machine / "drive_c";
}

fs::path UserProfile(const fs::path& machine, const MachineFacts& facts)
{
    return DriveC(machine) / "Users" / ProfileName(facts.user);
}

fs::path WmicSource()
{
    return VERIDOCK_WMIC_SOURCE;
}

} // namespace WinShim
