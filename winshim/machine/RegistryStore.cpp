#include "RegistryStore.h"

#include "MachineFolder.h"
#include "NameFold.h"

#include <sqlite3.h>

#include <chrono>
#include <map>

namespace WinShim {

namespace {

const char* const schema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    written INTEGER NOT NULL DEFAULT 0,
    UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, fold));
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES
    (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),
    (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER');
)sql";

LONG StatusOf(int code)
{
    switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_REGISTRY_CORRUPT;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

int64_t FileTimeNow()
{
    using namespace std::chrono;
    // FILETIME counts 100 ns intervals from 1601-01-01; the Unix epoch lies 11644473600 s later.
    const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return since1970 + 116444736000000000LL;
}

class Statement
{
public:
    Statement(sqlite3* db, const char* sql) { status_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, int64_t value)
    {
        if (status_ == SQLITE_OK)
            status_ = sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Statement& Bind(int index, std::string_view text)
    {
        if (status_ == SQLITE_OK)
            status_ =
                sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(int index, std::string_view bytes)
    {
        if (status_ == SQLITE_OK)
            status_ =
                sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW while rows come, SQLITE_DONE at the end, an error code otherwise.
    int Step()
    {
        if (status_ != SQLITE_OK && status_ != SQLITE_ROW)
            return status_;
        status_ = sqlite3_step(statement_);
        return status_;
    }
    int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string Text(int column) const
    {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                     : std::string();
    }

private:
    sqlite3_stmt* statement_ = nullptr;
    int status_ = SQLITE_OK;
};

// A statement that returns no rows.
LONG Execute(Statement& statement)
{
    const int code = statement.Step();
    return code == SQLITE_DONE || code == SQLITE_ROW ? ERROR_SUCCESS : StatusOf(code);
}

LONG OpenDatabase(const std::filesystem::path& file, sqlite3*& db)
{
    int code =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        return StatusOf(code);
    }
    // A writer that waits for another process's transaction waits here, not in a failure.
    sqlite3_busy_timeout(db, 60000);
    code = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;", nullptr,
                        nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) {
        code = sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
        code = sqlite3_exec(db, code == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK
                   ? code
                   : SQLITE_ERROR;
    }
    if (code != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
    }
    return StatusOf(code);
}

} // namespace

LONG SplitKeyPath(std::string_view path, std::vector<std::string>& parts)
{
    parts.clear();
    if (!path.empty() && path.front() == '\\')
        return ERROR_BAD_PATHNAME;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

LONG WalkKeyTree(RegistryStore& registry, KeyId top, const std::string& topPath,
                 const std::function<LONG(KeyId key, const std::string& path)>& visit)
{
    struct Level
    {
        KeyId key;
        size_t pathLength;
        std::vector<std::string> children;
        size_t next = 0;
    };
    std::vector<Level> levels;
    std::string path = topPath;
    auto enter = [&](KeyId key) -> LONG {
        if (LONG status = visit(key, path); status != ERROR_SUCCESS)
            return status;
        Level level{key, path.size(), {}, 0};
        if (LONG status = registry.SubKeys(key, level.children); status != ERROR_SUCCESS)
            return status;
        levels.push_back(std::move(level));
        return ERROR_SUCCESS;
    };
    if (LONG status = enter(top); status != ERROR_SUCCESS)
        return status;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.children.size()) {
            levels.pop_back();
            continue;
        }
        const std::string& child = level.children[level.next++];
        KeyId childKey = 0;
        if (LONG status = registry.Open(level.key, child, childKey); status != ERROR_SUCCESS)
            return status;
        path.resize(level.pathLength);
        path += '\\';
        path += child;
        // enter may grow levels, so level is not used past this point.
        if (LONG status = enter(childKey); status != ERROR_SUCCESS)
            return status;
    }
    return ERROR_SUCCESS;
}

std::shared_ptr<RegistryStore> RegistryStore::ForMachine(const std::filesystem::path& machine, LONG& status)
{
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<RegistryStore>> stores;
    std::lock_guard<std::mutex> lock(mutex);
    auto& store = stores[machine];
    if (!store) {
        sqlite3* db = nullptr;
        status = OpenDatabase(machine / "registry.sqlite", db);
        if (status != ERROR_SUCCESS) {
            ReportMachineFault("damaged machine: cannot open the registry " + (machine / "registry.sqlite").string() +
                               " (status " + std::to_string(status) + ")");
            return nullptr;
        }
        store = std::make_shared<RegistryStore>(db);
    }
    status = ERROR_SUCCESS;
    return store;
}

RegistryStore::RegistryStore(sqlite3* db) : db_(db) {}

RegistryStore::~RegistryStore()
{
    sqlite3_close(db_);
}

LONG RegistryStore::Begin()
{
    if (depth_++ > 0)
        return ERROR_SUCCESS;
    const int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        depth_ = 0;
        return StatusOf(code);
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::Finish(LONG status)
{
    if (--depth_ > 0)
        return status;
    if (status == ERROR_SUCCESS) {
        const int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK)
            return ERROR_SUCCESS;
        status = StatusOf(code);
    }
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return status;
}

LONG RegistryStore::Transaction(const std::function<LONG()>& body)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    LONG status = Begin();
    if (status != ERROR_SUCCESS)
        return status;
    try {
        status = body();
    } catch (...) {
        Finish(ERROR_REGISTRY_IO_FAILED);
        throw;
    }
    return Finish(status);
}

LONG RegistryStore::Check()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement statement(db_, "PRAGMA integrity_check");
    const int code = statement.Step();
    if (code != SQLITE_ROW)
        return StatusOf(code);
    return statement.Text(0) == "ok" ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
}

LONG RegistryStore::Exists(KeyId key)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement statement(db_, "SELECT 1 FROM keys WHERE id = ?");
    const int code = statement.Bind(1, key).Step();
    if (code == SQLITE_ROW)
        return ERROR_SUCCESS;
    return code == SQLITE_DONE ? ERROR_KEY_DELETED : StatusOf(code);
}

LONG RegistryStore::NameOf(KeyId key, std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement statement(db_, "SELECT name FROM keys WHERE id = ?");
    const int code = statement.Bind(1, key).Step();
    if (code != SQLITE_ROW)
        return code == SQLITE_DONE ? ERROR_KEY_DELETED : StatusOf(code);
    name = statement.Text(0);
    return ERROR_SUCCESS;
}

KeyId RegistryStore::RootOf(KeyId key)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement statement(db_, "WITH RECURSIVE up(id, parent) AS (SELECT id, parent FROM keys WHERE id = ?"
                             " UNION ALL SELECT k.id, k.parent FROM keys k JOIN up u ON k.id = u.parent)"
                             " SELECT id FROM up WHERE parent = 0");
    return statement.Bind(1, key).Step() == SQLITE_ROW ? statement.Int(0) : 0;
}

LONG RegistryStore::Lookup(KeyId parent, const std::string& name, KeyId& child)
{
    Statement statement(db_, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
    const int code = statement.Bind(1, parent).Bind(2, FoldName(name)).Step();
    if (code == SQLITE_ROW) {
        child = statement.Int(0);
        return ERROR_SUCCESS;
    }
    return code == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : StatusOf(code);
}

LONG RegistryStore::LevelOf(KeyId key, int& level)
{
    // The roots' own levels below \REGISTRY: MACHINE, and USER\<SID>.
    level = 0;
    for (KeyId current = key; level <= MaxKeyLevels;) {
        if (current == LocalMachineKey) {
            level += 2;
            return ERROR_SUCCESS;
        }
        if (current == CurrentUserKey) {
            level += 3;
            return ERROR_SUCCESS;
        }
        Statement parent(db_, "SELECT parent FROM keys WHERE id = ?");
        const int code = parent.Bind(1, current).Step();
        if (code != SQLITE_ROW)
            return code == SQLITE_DONE ? ERROR_KEY_DELETED : StatusOf(code);
        current = parent.Int(0);
        ++level;
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::Touch(KeyId key)
{
    Statement statement(db_, "UPDATE keys SET written = ? WHERE id = ?");
    return Execute(statement.Bind(1, FileTimeNow()).Bind(2, key));
}

LONG RegistryStore::Open(KeyId from, std::string_view path, KeyId& key)
{
    std::vector<std::string> parts;
    if (LONG status = SplitKeyPath(path, parts); status != ERROR_SUCCESS)
        return status;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (LONG status = Exists(from); status != ERROR_SUCCESS)
        return status;
    KeyId current = from;
    for (const std::string& part : parts) {
        if (LONG status = Lookup(current, part, current); status != ERROR_SUCCESS)
            return status;
    }
    key = current;
    return ERROR_SUCCESS;
}

LONG RegistryStore::Create(KeyId from, std::string_view path, KeyId& key, bool* created)
{
    std::vector<std::string> parts;
    if (LONG status = SplitKeyPath(path, parts); status != ERROR_SUCCESS)
        return status;
    for (const std::string& part : parts) {
        if (Utf16Length(part) > 255)
            return ERROR_INVALID_PARAMETER;
    }
    if (created)
        *created = false;
    return Transaction([&]() -> LONG {
        if (LONG status = Exists(from); status != ERROR_SUCCESS)
            return status;
        int level = 0;
        if (LONG status = LevelOf(from, level); status != ERROR_SUCCESS)
            return status;
        if (parts.size() > static_cast<size_t>(MaxKeyLevels) || level + static_cast<int>(parts.size()) > MaxKeyLevels)
            return ERROR_INVALID_PARAMETER;
        KeyId current = from;
        for (const std::string& part : parts) {
            KeyId child = 0;
            LONG status = Lookup(current, part, child);
            if (status == ERROR_FILE_NOT_FOUND) {
                Statement insert(db_, "INSERT INTO keys(parent, name, fold, written) VALUES(?, ?, ?, ?)");
                status = Execute(insert.Bind(1, current).Bind(2, part).Bind(3, FoldName(part)).Bind(4, FileTimeNow()));
                if (status != ERROR_SUCCESS)
                    return status;
                child = sqlite3_last_insert_rowid(db_);
                if (created)
                    *created = true;
                status = Touch(current);
            }
            if (status != ERROR_SUCCESS)
                return status;
            current = child;
        }
        key = current;
        return ERROR_SUCCESS;
    });
}

LONG RegistryStore::SubKeys(KeyId key, std::vector<std::string>& names)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (LONG status = Exists(key); status != ERROR_SUCCESS)
        return status;
    Statement statement(db_, "SELECT name FROM keys WHERE parent = ? ORDER BY fold");
    statement.Bind(1, key);
    std::vector<std::string> found;
    int code = SQLITE_OK;
    while ((code = statement.Step()) == SQLITE_ROW)
        found.push_back(statement.Text(0));
    if (code != SQLITE_DONE)
        return StatusOf(code);
    names = std::move(found);
    return ERROR_SUCCESS;
}

LONG RegistryStore::SubKeyAt(KeyId key, DWORD index, std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (LONG status = Exists(key); status != ERROR_SUCCESS)
        return status;
    Statement statement(db_, "SELECT name FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?");
    const int code = statement.Bind(1, key).Bind(2, index).Step();
    if (code == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (code != SQLITE_ROW)
        return StatusOf(code);
    name = statement.Text(0);
    return ERROR_SUCCESS;
}

LONG RegistryStore::Info(KeyId key, RegistryKeyInfo& info)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement keys(db_, "SELECT written, (SELECT count(*) FROM keys c WHERE c.parent = k.id),"
                        " (SELECT coalesce(max(length(c.name)), 0) FROM keys c WHERE c.parent = k.id)"
                        " FROM keys k WHERE k.id = ?");
    int code = keys.Bind(1, key).Step();
    if (code != SQLITE_ROW)
        return code == SQLITE_DONE ? ERROR_KEY_DELETED : StatusOf(code);
    info.lastWrite = keys.Int(0);
    info.subKeys = static_cast<DWORD>(keys.Int(1));
    info.maxSubKeyLength = static_cast<DWORD>(keys.Int(2));
    Statement values(db_,
                     "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0)"
                     " FROM vals WHERE key = ?");
    code = values.Bind(1, key).Step();
    if (code != SQLITE_ROW)
        return StatusOf(code);
    info.values = static_cast<DWORD>(values.Int(0));
    info.maxValueNameLength = static_cast<DWORD>(values.Int(1));
    info.maxValueLength = static_cast<DWORD>(values.Int(2));
    return ERROR_SUCCESS;
}

LONG RegistryStore::Get(KeyId key, std::string_view name, RegistryValue& value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (LONG status = Exists(key); status != ERROR_SUCCESS)
        return status;
    Statement statement(db_, "SELECT name, type, data FROM vals WHERE key = ? AND fold = ?");
    const int code = statement.Bind(1, key).Bind(2, FoldName(name)).Step();
    if (code != SQLITE_ROW)
        return code == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : StatusOf(code);
    value.name = statement.Text(0);
    value.type = static_cast<DWORD>(statement.Int(1));
    value.data = statement.Text(2);
    return ERROR_SUCCESS;
}

LONG RegistryStore::Values(KeyId key, std::vector<RegistryValue>& values)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (LONG status = Exists(key); status != ERROR_SUCCESS)
        return status;
    Statement statement(db_, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY rowid");
    statement.Bind(1, key);
    std::vector<RegistryValue> found;
    int code = SQLITE_OK;
    while ((code = statement.Step()) == SQLITE_ROW)
        found.push_back({statement.Text(0), static_cast<DWORD>(statement.Int(1)), statement.Text(2)});
    if (code != SQLITE_DONE)
        return StatusOf(code);
    values = std::move(found);
    return ERROR_SUCCESS;
}

LONG RegistryStore::Set(KeyId key, std::string_view name, DWORD type, std::string_view data)
{
    return Transaction([&]() -> LONG {
        if (LONG status = Exists(key); status != ERROR_SUCCESS)
            return status;
        // An existing value keeps its place in the enumeration, as on Windows.
        Statement upsert(db_, "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?)"
                              " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
        upsert.Bind(1, key).Bind(2, name).Bind(3, FoldName(name)).Bind(4, type).BindBlob(5, data);
        if (LONG status = Execute(upsert); status != ERROR_SUCCESS)
            return status;
        return Touch(key);
    });
}

LONG RegistryStore::DeleteValue(KeyId key, std::string_view name)
{
    return Transaction([&]() -> LONG {
        if (LONG status = Exists(key); status != ERROR_SUCCESS)
            return status;
        Statement erase(db_, "DELETE FROM vals WHERE key = ? AND fold = ?");
        if (LONG status = Execute(erase.Bind(1, key).Bind(2, FoldName(name))); status != ERROR_SUCCESS)
            return status;
        if (sqlite3_changes(db_) == 0)
            return ERROR_FILE_NOT_FOUND;
        return Touch(key);
    });
}

LONG RegistryStore::DeleteTree(KeyId from, std::string_view path)
{
    return Transaction([&]() -> LONG {
        KeyId key = 0;
        if (LONG status = Open(from, path, key); status != ERROR_SUCCESS)
            return status;
        if (key == LocalMachineKey || key == CurrentUserKey)
            return ERROR_ACCESS_DENIED;
        static const char* const tree =
            "WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN tree t ON k.parent = t.id)";
        Statement values(db_, (std::string(tree) + " DELETE FROM vals WHERE key IN tree").c_str());
        if (LONG status = Execute(values.Bind(1, key)); status != ERROR_SUCCESS)
            return status;
        Statement keys(db_, (std::string(tree) + " DELETE FROM keys WHERE id IN tree").c_str());
        return Execute(keys.Bind(1, key));
    });
}

} // namespace WinShim
