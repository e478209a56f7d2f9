#include "AnsiCodePage.h"
#include "Internal.h"
#include "RegistryView.h"
#include "MachineEnvironment.h"

#include "machine/MachineFolder.h"
#include "machine/RegistryStore.h"

#include <cstdlib>
#include <cstring>
#include <map>

// An open key: the machine it belongs to, the key and the rights it was opened with.
struct HKEY__
{
    std::filesystem::path machine;
    WinShim::KeyId key = 0;
    REGSAM access = 0;
    // Where the key lies: its root and the path below it, so a view flag can redirect sub-keys.
    WinShim::KeyId root = 0;
    std::string path;
};

namespace {

using WinShim::KeyId;
using WinShim::RegistryStore;

constexpr REGSAM writeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE;

std::mutex keysMutex;
std::map<HKEY, std::unique_ptr<HKEY__>>& OpenKeys()
{
    static auto* keys = new std::map<HKEY, std::unique_ptr<HKEY__>>();
    return *keys;
}

// What a handle stands for; predefined roots resolve against the current machine.
struct Resolved
{
    std::shared_ptr<RegistryStore> store;
    std::filesystem::path machine;
    KeyId key = 0;
    REGSAM access = 0;
    KeyId root = 0;
    std::string path;
};

LONG Resolve(HKEY handle, Resolved& out)
{
    if (handle == HKEY_LOCAL_MACHINE || handle == HKEY_CURRENT_USER) {
        out.machine = WinShim::CurrentMachine();
        if (out.machine.empty())
            return ERROR_REGISTRY_IO_FAILED;
        out.key = handle == HKEY_LOCAL_MACHINE ? WinShim::LocalMachineKey : WinShim::CurrentUserKey;
        out.access = KEY_ALL_ACCESS;
        out.root = out.key;
    } else {
        std::lock_guard<std::mutex> lock(keysMutex);
        auto it = OpenKeys().find(handle);
        if (it == OpenKeys().end())
            return ERROR_INVALID_HANDLE;
        out.machine = it->second->machine;
        out.key = it->second->key;
        out.access = it->second->access;
        out.root = it->second->root;
        out.path = it->second->path;
    }
    LONG status = ERROR_SUCCESS;
    out.store = RegistryStore::ForMachine(out.machine, status);
    return status;
}

// A process without elevation may read HKEY_LOCAL_MACHINE but not change it.
LONG CheckElevation(RegistryStore& store, KeyId key, REGSAM wanted)
{
    if (!(wanted & writeRights))
        return ERROR_SUCCESS;
    WinShim::MachineFacts facts;
    if (WinShim::CurrentFacts(facts) && !WinShim::ProcessElevated() && store.RootOf(key) == WinShim::LocalMachineKey)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// The key behind a handle opened with the given right; a write right on HKEY_LOCAL_MACHINE also
// needs an elevated process.
LONG ResolveWithRight(HKEY key, REGSAM right, Resolved& target)
{
    if (LONG status = Resolve(key, target); status != ERROR_SUCCESS)
        return status;
    if (!(target.access & right))
        return ERROR_ACCESS_DENIED;
    return CheckElevation(*target.store, target.key, right);
}

std::string Name(LPCSTR text);

std::string JoinPath(const std::string& base, const std::string& sub)
{
    if (sub.empty())
        return base;
    return base.empty() ? sub : base + "\\" + sub;
}

HKEY NewHandle(const Resolved& parent, KeyId key, REGSAM access, const std::string& path)
{
    auto holder = std::make_unique<HKEY__>();
    holder->machine = parent.machine;
    holder->key = key;
    holder->access = access;
    holder->root = parent.root;
    holder->path = path;
    HKEY handle = holder.get();
    std::lock_guard<std::mutex> lock(keysMutex);
    OpenKeys()[handle] = std::move(holder);
    return handle;
}

// Names and string data come and go in the ANSI code page; the store keeps UTF-8.
std::string Name(LPCSTR text)
{
    return text ? WinShim::AnsiToUtf8(text) : std::string();
}

bool IsString(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// String data as the ANSI functions hand it out: NUL-terminated (twice for a multi-string) even
// when it was stored without.
std::string Terminated(std::string data, DWORD type)
{
    if (type == REG_MULTI_SZ) {
        if (data.empty() || data.back() != '\0')
            data += '\0';
        if (data.size() < 2 || data[data.size() - 2] != '\0')
            data += '\0';
    } else if (data.empty() || data.back() != '\0') {
        data += '\0';
    }
    return data;
}

// A stored value as the ANSI functions hand it out.
std::string AnsiData(const WinShim::RegistryValue& value)
{
    return IsString(value.type) ? WinShim::Utf8ToAnsi(value.data) : value.data;
}

DWORD RestrictionOf(DWORD type)
{
    switch (type) {
    case REG_NONE:
        return RRF_RT_REG_NONE;
    case REG_SZ:
        return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ:
        return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY:
        return RRF_RT_REG_BINARY;
    case REG_DWORD:
        return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ:
        return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD:
        return RRF_RT_REG_QWORD;
    default:
        return 0;
    }
}

// Copies data out the way the query functions do: the size is always reported, a missing
// buffer only asks for it, a small one gives ERROR_MORE_DATA.
LONG CopyOut(const std::string& data, LPVOID buffer, LPDWORD size, bool zeroOnFailure)
{
    const DWORD needed = static_cast<DWORD>(data.size());
    if (!size)
        return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    if (!buffer) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        if (zeroOnFailure)
            std::memset(buffer, 0, *size);
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// A 64-bit process sees HKEY_LOCAL_MACHINE\\SOFTWARE as its own view; KEY_WOW64_32KEY shows it the
// 32-bit programs' view instead. Asking for both views at once is invalid.
LONG ViewedPath(const Resolved& parent, REGSAM desired, std::string& path)
{
    if ((desired & KEY_WOW64_32KEY) && (desired & KEY_WOW64_64KEY))
        return ERROR_INVALID_PARAMETER;
    if ((desired & KEY_WOW64_32KEY) && parent.root == WinShim::LocalMachineKey)
        path = WinShim::Wow32Path(path);
    return ERROR_SUCCESS;
}

} // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Resolved parent;
    if (LONG status = Resolve(key, parent); status != ERROR_SUCCESS)
        return status;
    KeyId found = 0;
    const std::string direct = JoinPath(parent.path, Name(subKey));
    std::string path = direct;
    LONG status = ViewedPath(parent, desired, path);
    if (status != ERROR_SUCCESS)
        return status;
    // A redirected path is looked up from the root; otherwise below the key itself.
    status = path == direct ? parent.store->Open(parent.key, Name(subKey), found)
                            : parent.store->Open(parent.root, path, found);
    if (status != ERROR_SUCCESS)
        return status;
    if (LONG status = CheckElevation(*parent.store, found, desired); status != ERROR_SUCCESS)
        return status;
    *result = NewHandle(parent, found, desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY), path);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Resolved parent;
    if (LONG status = Resolve(key, parent); status != ERROR_SUCCESS)
        return status;
    KeyId found = 0;
    LONG status = parent.store->Open(parent.key, Name(subKey), found);
    if (status == ERROR_FILE_NOT_FOUND) {
        if (!(parent.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        if ((status = CheckElevation(*parent.store, parent.key, KEY_CREATE_SUB_KEY)) != ERROR_SUCCESS)
            return status;
        status = parent.store->Create(parent.key, Name(subKey), found);
    }
    if (status != ERROR_SUCCESS)
        return status;
    if ((status = CheckElevation(*parent.store, found, KEY_ALL_ACCESS)) != ERROR_SUCCESS)
        return status;
    *result = NewHandle(parent, found, KEY_ALL_ACCESS, JoinPath(parent.path, Name(subKey)));
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM desired, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition)
{
    if (!result || !subKey)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Resolved parent;
    if (LONG status = Resolve(key, parent); status != ERROR_SUCCESS)
        return status;
    const std::string name = Name(subKey);
    std::string path = JoinPath(parent.path, name);
    if (LONG status = ViewedPath(parent, desired, path); status != ERROR_SUCCESS)
        return status;
    // A redirected path is created from the root; otherwise below the key itself.
    const bool redirected = path != JoinPath(parent.path, name);
    const KeyId from = redirected ? parent.root : parent.key;
    const std::string below = redirected ? path : name;
    KeyId found = 0;
    bool created = false;
    LONG status = parent.store->Open(from, below, found);
    if (status == ERROR_FILE_NOT_FOUND) {
        if (!(parent.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        if ((status = CheckElevation(*parent.store, parent.key, KEY_CREATE_SUB_KEY)) != ERROR_SUCCESS)
            return status;
        status = parent.store->Create(from, below, found, &created);
    }
    if (status != ERROR_SUCCESS)
        return status;
    const REGSAM access = desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if ((status = CheckElevation(*parent.store, found, access)) != ERROR_SUCCESS)
        return status;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(parent, found, access, path);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT || key == HKEY_USERS)
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(keysMutex);
    return OpenKeys().erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classLength, LPDWORD, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                         LPDWORD maxValueLength, LPDWORD securityDescriptor, PFILETIME lastWriteTime)
{
    Resolved target;
    if (LONG status = ResolveWithRight(key, KEY_QUERY_VALUE, target); status != ERROR_SUCCESS)
        return status;
    WinShim::RegistryKeyInfo info;
    if (LONG status = target.store->Info(target.key, info); status != ERROR_SUCCESS)
        return status;
    // Keys carry no class names here.
    if (className && classLength && *classLength > 0)
        className[0] = '\0';
    if (classLength)
        *classLength = 0;
    if (subKeys)
        *subKeys = info.subKeys;
    if (maxSubKeyLength)
        *maxSubKeyLength = info.maxSubKeyLength;
    if (maxClassLength)
        *maxClassLength = 0;
    if (values)
        *values = info.values;
    if (maxValueNameLength)
        *maxValueNameLength = info.maxValueNameLength;
    if (maxValueLength)
        *maxValueLength = info.maxValueLength;
    if (securityDescriptor)
        *securityDescriptor = 0;
    if (lastWriteTime) {
        lastWriteTime->dwLowDateTime = static_cast<DWORD>(info.lastWrite & 0xFFFFFFFF);
        lastWriteTime->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(info.lastWrite) >> 32);
    }
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPSTR className,
                      LPDWORD classLength, PFILETIME lastWriteTime)
{
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER;
    Resolved target;
    if (LONG status = ResolveWithRight(key, KEY_ENUMERATE_SUB_KEYS, target); status != ERROR_SUCCESS)
        return status;
    std::string found;
    if (LONG status = target.store->SubKeyAt(target.key, index, found); status != ERROR_SUCCESS)
        return status;
    found = WinShim::Utf8ToAnsi(found);
    // The length counts characters without the NUL; the buffer must hold the NUL as well.
    if (found.size() + 1 > *nameLength)
        return ERROR_MORE_DATA;
    std::memcpy(name, found.c_str(), found.size() + 1);
    *nameLength = static_cast<DWORD>(found.size());
    if (className && classLength && *classLength > 0)
        className[0] = '\0';
    if (classLength)
        *classLength = 0;
    if (lastWriteTime)
        *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameLength, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD dataLength)
{
    if (!valueName || !valueNameLength)
        return ERROR_INVALID_PARAMETER;
    Resolved target;
    if (LONG status = ResolveWithRight(key, KEY_QUERY_VALUE, target); status != ERROR_SUCCESS)
        return status;
    std::vector<WinShim::RegistryValue> values;
    if (LONG status = target.store->Values(target.key, values); status != ERROR_SUCCESS)
        return status;
    if (index >= values.size())
        return ERROR_NO_MORE_ITEMS;
    const WinShim::RegistryValue& value = values[index];
    const std::string name = WinShim::Utf8ToAnsi(value.name);
    if (name.size() + 1 > *valueNameLength)
        return ERROR_MORE_DATA;
    std::memcpy(valueName, name.c_str(), name.size() + 1);
    *valueNameLength = static_cast<DWORD>(name.size());
    if (type)
        *type = value.type;
    return CopyOut(AnsiData(value), data, dataLength, false);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataLength)
{
    Resolved target;
    if (LONG status = ResolveWithRight(key, KEY_QUERY_VALUE, target); status != ERROR_SUCCESS)
        return status;
    WinShim::RegistryValue value;
    if (LONG status = target.store->Get(target.key, Name(valueName), value); status != ERROR_SUCCESS)
        return status;
    if (type)
        *type = value.type;
    return CopyOut(AnsiData(value), data, dataLength, false);
}

LSTATUS RegGetValueA(HKEY key, LPCSTR subKey, LPCSTR valueName, DWORD flags, LPDWORD type, PVOID data,
                     LPDWORD dataLength)
{
    const DWORD restriction = flags & RRF_RT_ANY;
    if (restriction == 0 || (data && !dataLength) ||
        ((restriction & RRF_RT_REG_EXPAND_SZ) && !(flags & RRF_NOEXPAND) && restriction != RRF_RT_ANY))
        return ERROR_INVALID_PARAMETER;
    Resolved target;
    if (LONG status = Resolve(key, target); status != ERROR_SUCCESS)
        return status;
    KeyId owner = target.key;
    if (subKey && *subKey) {
        if (LONG status = target.store->Open(target.key, Name(subKey), owner); status != ERROR_SUCCESS)
            return status;
    } else if (!(target.access & KEY_QUERY_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    WinShim::RegistryValue value;
    LONG status = target.store->Get(owner, Name(valueName), value);
    if (status != ERROR_SUCCESS)
        return status;
    DWORD storedType = value.type;
    std::string bytes = value.data;
    if (storedType == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
        bytes = Terminated(WinShim::Utf8ToAnsi(WinShim::ExpandMachineVariables(std::string(bytes.c_str()))), REG_SZ);
        storedType = REG_SZ;
    } else if (IsString(storedType)) {
        bytes = Terminated(WinShim::Utf8ToAnsi(bytes), storedType);
    }
    if (!(RestrictionOf(storedType) & restriction)) {
        if ((flags & RRF_ZEROONFAILURE) && data && dataLength)
            std::memset(data, 0, *dataLength);
        return ERROR_UNSUPPORTED_TYPE;
    }
    if (type)
        *type = storedType;
    return CopyOut(bytes, data, dataLength, flags & RRF_ZEROONFAILURE);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataLength)
{
    Resolved target;
    if (LONG status = ResolveWithRight(key, KEY_SET_VALUE, target); status != ERROR_SUCCESS)
        return status;
    if (!data && dataLength > 0)
        return ERROR_INVALID_PARAMETER;
    if ((type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) && dataLength != 4 && data)
        return ERROR_INVALID_PARAMETER;
    std::string bytes = data ? std::string(reinterpret_cast<const char*>(data), dataLength) : std::string();
    if (IsString(type))
        bytes = WinShim::AnsiToUtf8(bytes);
    return target.store->Set(target.key, Name(valueName), type, bytes);
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    Resolved target;
    if (LONG status = ResolveWithRight(key, KEY_SET_VALUE, target); status != ERROR_SUCCESS)
        return status;
    return target.store->DeleteValue(target.key, Name(valueName));
}

LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey)
{
    Resolved target;
    if (LONG status = Resolve(key, target); status != ERROR_SUCCESS)
        return status;
    if (LONG status = CheckElevation(*target.store, target.key, DELETE); status != ERROR_SUCCESS)
        return status;
    if (!subKey || !*subKey) {
        // Without a sub-key the tree below the key goes, the key itself stays.
        std::vector<std::string> children;
        if (LONG status = target.store->SubKeys(target.key, children); status != ERROR_SUCCESS)
            return status;
        return target.store->Transaction([&]() -> LONG {
            for (const std::string& child : children) {
                if (LONG status = target.store->DeleteTree(target.key, child); status != ERROR_SUCCESS)
                    return status;
            }
            std::vector<WinShim::RegistryValue> values;
            if (LONG status = target.store->Values(target.key, values); status != ERROR_SUCCESS)
                return status;
            for (const auto& value : values) {
                if (LONG status = target.store->DeleteValue(target.key, value.name); status != ERROR_SUCCESS)
                    return status;
            }
            return ERROR_SUCCESS;
        });
    }
    return target.store->DeleteTree(target.key, Name(subKey));
}
