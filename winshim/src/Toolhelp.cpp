// Process snapshots from /proc, answered as Windows would: a zombie has ended and is not listed,
// and a process keeps the parent id it was created with after that parent has ended. Linux hands
// orphans to a reaper, so the first parent seen is remembered, and an orphan never seen before
// is given back to the process-group leader that started it (the shim starts every child as a
// group leader and names its creator in a hidden environment entry; a shell script's children stay
// in its group).

#include "Internal.h"

#include <tlhelp32.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>

namespace {

struct ProcStat
{
    pid_t pid = 0;
    char state = '?';
    pid_t parent = 0;
    pid_t group = 0;
    unsigned long long startTime = 0;
    long threads = 0;
    std::string name;
};

bool ReadStat(pid_t pid, ProcStat& out)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    // The command name sits in parentheses and may hold blanks and parentheses itself.
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    out.pid = pid;
    out.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field)
        fields.push_back(field);
    // Fields after the name, counted from 3 as proc(5) does: state(3) ppid(4) pgrp(5) ...
    // num_threads(20) starttime(22).
    if (fields.size() < 20)
        return false;
    out.state = fields[0].empty() ? '?' : fields[0][0];
    out.parent = static_cast<pid_t>(std::stol(fields[1]));
    out.group = static_cast<pid_t>(std::stol(fields[2]));
    out.threads = std::stol(fields[17]);
    out.startTime = std::stoull(fields[19]);
    return true;
}

bool Running(const ProcStat& process)
{
    return process.state != 'Z' && process.state != 'X' && process.state != 'x';
}

// The program file's name as Windows lists it. The kernel's short name is the file's name cut to
// 15 bytes; the whole name is the argument that starts with it (the first one, or the script an
// interpreter was started for).
std::string ExeName(const ProcStat& process)
{
    std::ifstream file("/proc/" + std::to_string(process.pid) + "/cmdline", std::ios::binary);
    std::string arg;
    for (int k = 0; k < 2 && std::getline(file, arg, '\0'); ++k) {
        const size_t slash = arg.find_last_of("/\\");
        const std::string name = slash == std::string::npos ? arg : arg.substr(slash + 1);
        if (!process.name.empty() && name.compare(0, process.name.size(), process.name) == 0)
            return name;
    }
    return process.name;
}

// The creator a child of the shim names in its environment, else fallback.
pid_t CreatorOf(pid_t pid, pid_t fallback)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string prefix = WinShim::kCreatorVariable;
    for (std::string entry; std::getline(file, entry, '\0');) {
        if (entry.compare(0, prefix.size(), prefix) == 0)
            return static_cast<pid_t>(std::atol(entry.c_str() + prefix.size()));
    }
    return fallback;
}

// Parents as first seen, keyed by process id and start time (ids are reused).
std::mutex parentsMutex;
std::map<std::pair<pid_t, unsigned long long>, pid_t>& Parents()
{
    static auto* parents = new std::map<std::pair<pid_t, unsigned long long>, pid_t>();
    return *parents;
}

} // namespace

namespace WinShim {

std::vector<PROCESSENTRY32> ProcessTable()
{
    std::map<pid_t, ProcStat> table;
    if (DIR* dir = opendir("/proc")) {
        while (dirent* entry = readdir(dir)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            ProcStat process;
            if (*end == '\0' && pid > 0 && ReadStat(static_cast<pid_t>(pid), process))
                table[process.pid] = process;
        }
        closedir(dir);
    }
    std::vector<PROCESSENTRY32> entries;
    std::lock_guard<std::mutex> lock(parentsMutex);
    // Processes that have ended are forgotten, so the memory stays as small as the table.
    for (auto it = Parents().begin(); it != Parents().end();) {
        auto alive = table.find(it->first.first);
        if (alive == table.end() || alive->second.startTime != it->first.second)
            it = Parents().erase(it);
        else
            ++it;
    }
    for (const auto& [pid, process] : table) {
        if (!Running(process))
            continue;
        const auto key = std::make_pair(pid, process.startTime);
        pid_t parent = process.parent;
        auto known = Parents().find(key);
        if (known != Parents().end()) {
            parent = known->second;
        } else {
            // A parent that started after its child cannot have created it: the child was
            // handed to a reaper. So was one whose own group its parent does not share while
            // the group's leader has ended.
            const auto current = table.find(process.parent);
            const bool leaderGone =
                process.group != pid && (!table.count(process.group) || !Running(table.at(process.group)));
            const bool reparented = current == table.end() || current->second.startTime > process.startTime ||
                                    (leaderGone && current->second.group != process.group);
            if (reparented && leaderGone)
                parent = process.group;
            // A child the shim started leads its own group and names its creator.
            if (process.group == pid)
                parent = CreatorOf(pid, parent);
            Parents()[key] = parent;
        }
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        entry.th32ProcessID = static_cast<DWORD>(pid);
        entry.th32ParentProcessID = static_cast<DWORD>(parent);
        entry.cntThreads = static_cast<DWORD>(process.threads);
        entry.pcPriClassBase = 8; // normal priority
        const std::string name = ExeName(process);
        std::strncpy(entry.szExeFile, name.c_str(), MAX_PATH - 1);
        entries.push_back(entry);
    }
    return entries;
}

} // namespace WinShim

using WinShim::KernelObject;

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD)
{
    if (!(flags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_shared<KernelObject>(KernelObject::Kind::Snapshot);
    snapshot->processes = WinShim::ProcessTable();
    return WinShim::AddHandle(snapshot);
}

namespace {

BOOL Step(HANDLE handle, LPPROCESSENTRY32 entry, bool first)
{
    std::shared_ptr<KernelObject> snapshot = WinShim::FindHandle(handle);
    if (!snapshot || snapshot->kind != KernelObject::Kind::Snapshot) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!entry || entry->dwSize < sizeof(PROCESSENTRY32)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(snapshot->cursorMutex);
    if (first)
        snapshot->cursor = 0;
    if (snapshot->cursor >= snapshot->processes.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const DWORD size = entry->dwSize;
    *entry = snapshot->processes[snapshot->cursor++];
    entry->dwSize = size;
    return TRUE;
}

} // namespace

BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry)
{
    return Step(snapshot, entry, true);
}

BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry)
{
    return Step(snapshot, entry, false);
}
