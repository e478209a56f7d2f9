// Named mutexes across the processes of one emulated machine. A name is a lock file under the
// machine folder: every process with a handle holds a shared lock on it, so the name exists while
// some process holds one, and the kernel drops the locks of a process that ends however it ends.
// A creator takes a per-name guard first, so two creators at once cannot both see a new name.
#include "Internal.h"

#include "../machine/MachineFolder.h"
#include "../machine/Utf8.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Windows object names are case-sensitive and may hold characters no file name takes: the file
// is named by the bytes of the name in hex.
std::string HexName(const std::string& name)
{
    std::string hex;
    char byte[3];
    for (unsigned char c : name) {
        std::snprintf(byte, sizeof byte, "%02x", c);
        hex += byte;
    }
    return hex;
}

int OpenLockFile(const std::filesystem::path& file)
{
    int fd = -1;
    do {
        fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int Flock(int fd, int operation)
{
    int result = 0;
    do {
        result = flock(fd, operation);
    } while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR name)
{
    if (!name || !*name) {
        // An unnamed mutex is the process's own: nothing else can ever find it.
        auto object = std::make_shared<WinShim::KernelObject>(WinShim::KernelObject::Kind::Mutex);
        SetLastError(ERROR_SUCCESS);
        return WinShim::AddHandle(std::move(object));
    }
    std::string text = WinShim::WideToUtf8(name);
    std::string space = "Local";
    for (const char* prefix : {"Global\\", "Local\\"}) {
        const std::string start(prefix);
        if (text.compare(0, start.size(), start) == 0) {
            space = start.substr(0, start.size() - 1);
            text = text.substr(start.size());
            break;
        }
    }
    // Past its namespace a name holds no backslash (that would name a private namespace).
    if (text.empty() || text.find('\\') != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    const std::filesystem::path machine = WinShim::CurrentMachine();
    if (machine.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    const std::filesystem::path folder = machine / "objects" / space;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string file = HexName(text);

    const int guard = OpenLockFile(folder / (file + ".guard"));
    if (guard < 0 || Flock(guard, LOCK_EX) != 0) {
        if (guard >= 0)
            close(guard);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto object = std::make_shared<WinShim::KernelObject>(WinShim::KernelObject::Kind::Mutex);
    object->fd = OpenLockFile(folder / file);
    bool exists = false;
    bool held = false;
    if (object->fd >= 0) {
        // Nobody else holds a handle exactly when nobody else holds a lock.
        if (Flock(object->fd, LOCK_EX | LOCK_NB) == 0)
            held = Flock(object->fd, LOCK_SH) == 0;
        else if (errno == EWOULDBLOCK)
            held = exists = Flock(object->fd, LOCK_SH) == 0;
    }
    close(guard);
    if (!held) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return WinShim::AddHandle(std::move(object));
}
