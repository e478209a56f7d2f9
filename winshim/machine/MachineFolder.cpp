#include "MachineFolder.h"

#include "RegistryStore.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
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
    if (error)
        *error = ec ? ec.message() : reason;
    return {};
}

bool CurrentFacts(MachineFacts& facts)
{
    static std::mutex mutex;
    static fs::path cachedFile;
    static timespec cachedTime{};
    static ino_t cachedInode = 0;
    static MachineFacts cached;
    const fs::path machine = CurrentMachine();
    if (machine.empty())
        return false;
    const fs::path file = machine / "machine.json";
    struct stat info
    {
    };
    if (stat(file.c_str(), &info) != 0)
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    if (file != cachedFile || info.st_ino != cachedInode || info.st_mtim.tv_sec != cachedTime.tv_sec ||
        info.st_mtim.tv_nsec != cachedTime.tv_nsec) {
        std::string error;
        MachineFacts read;
        if (!ReadFacts(file, read, error))
            return false;
        cached = std::move(read);
        cachedFile = file;
        cachedTime = info.st_mtim;
        cachedInode = info.st_ino;
    }
    facts = cached;
    return true;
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
