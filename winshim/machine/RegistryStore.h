#pragma once
// The registry of an emulated machine, kept in SQLite inside the machine folder. Installers run
// as child processes and write it at the same time as the application, so every change is a
// transaction: a writer killed half-way leaves the previous, whole state behind.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace WinShim {

using KeyId = int64_t;
constexpr KeyId LocalMachineKey = 1;
constexpr KeyId CurrentUserKey = 2;

// How deep the registry tree may go, counted as Windows counts it: from the top of the whole
// registry, where HKEY_LOCAL_MACHINE is \REGISTRY\MACHINE (level 2) and HKEY_CURRENT_USER is
// \REGISTRY\USER\<SID> (level 3). A key that would lie deeper is refused with
// ERROR_INVALID_PARAMETER.
constexpr int MaxKeyLevels = 512;

struct RegistryValue
{
    std::string name;
    DWORD type = 0;
    std::string data;
};

struct RegistryKeyInfo
{
    DWORD subKeys = 0;
    DWORD maxSubKeyLength = 0;
    DWORD values = 0;
    DWORD maxValueNameLength = 0;
    DWORD maxValueLength = 0;
    int64_t lastWrite = 0; // FILETIME units
};

// Every operation answers a Windows status code (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ...).
// Key paths are backslash-separated, relative to the key given; names compare case-insensitively
// and keep the case they were created with.
class RegistryStore
{
public:
    // The store of a machine folder, one per folder and process, shared by every thread.
    static std::shared_ptr<RegistryStore> ForMachine(const std::filesystem::path& machine, LONG& status);

    explicit RegistryStore(sqlite3* db);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    LONG Open(KeyId from, std::string_view path, KeyId& key);
    // ERROR_INVALID_PARAMETER for a name longer than 255 characters or a key beyond MaxKeyLevels.
    LONG Create(KeyId from, std::string_view path, KeyId& key, bool* created = nullptr);
    LONG Exists(KeyId key);
    LONG NameOf(KeyId key, std::string& name);
    // The root (LocalMachineKey or CurrentUserKey) a key lies under; 0 for a deleted key.
    KeyId RootOf(KeyId key);
    // Sub-key names in the order Windows enumerates them: case-insensitive name order.
    LONG SubKeys(KeyId key, std::vector<std::string>& names);
    LONG SubKeyAt(KeyId key, DWORD index, std::string& name);
    LONG Info(KeyId key, RegistryKeyInfo& info);
    LONG Get(KeyId key, std::string_view name, RegistryValue& value);
    // Values in the order they were first written, as Windows enumerates them.
    LONG Values(KeyId key, std::vector<RegistryValue>& values);
    LONG Set(KeyId key, std::string_view name, DWORD type, std::string_view data);
    LONG DeleteValue(KeyId key, std::string_view name);
    // Removes the key at path with all its sub-keys and values.
    LONG DeleteTree(KeyId from, std::string_view path);
    // ERROR_SUCCESS when the database passes SQLite's integrity check, ERROR_REGISTRY_CORRUPT if not.
    LONG Check();
    // Runs body as one write transaction: its changes land together or not at all.
    LONG Transaction(const std::function<LONG()>& body);

private:
    LONG Begin();
    LONG Finish(LONG status);
    LONG Lookup(KeyId parent, const std::string& name, KeyId& child);
    // The level of key counted as MaxKeyLevels counts; stops early once it passes the limit.
    LONG LevelOf(KeyId key, int& level);
    LONG Touch(KeyId key);

    sqlite3* db_;
    std::recursive_mutex mutex_;
    int depth_ = 0;
};

// Splits a key path at backslashes; a leading backslash gives ERROR_BAD_PATHNAME.
LONG SplitKeyPath(std::string_view path, std::vector<std::string>& parts);

// Visits top and every key below it, each before its sub-keys, sub-keys in enumeration order, with
// the key's path (top's path given, then "\name" per level). The walk keeps its own stack, so a
// tree of any depth costs no more of the thread's stack than a flat one. Stops at the first
// status other than ERROR_SUCCESS, from the store or from visit, and answers it.
LONG WalkKeyTree(RegistryStore& registry, KeyId top, const std::string& topPath,
                 const std::function<LONG(KeyId key, const std::string& path)>& visit);

} // namespace WinShim
