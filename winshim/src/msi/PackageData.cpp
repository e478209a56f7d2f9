#include "PackageData.h"

#include <libgcab.h>
#include <libmsi.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace WinShim::Msi {

namespace {

struct Unref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using Ref = std::unique_ptr<T, Unref>;

struct ErrorHolder
{
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
    std::string Text() const { return error ? error->message : "unknown error"; }
};

std::string StringOf(LibmsiRecord* record, guint field)
{
    gchar* text = libmsi_record_get_string(record, field);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

std::optional<std::string> NullableOf(LibmsiRecord* record, guint field)
{
    if (libmsi_record_is_null(record, field))
        return std::nullopt;
    return StringOf(record, field);
}

int IntOf(LibmsiRecord* record, guint field)
{
    return libmsi_record_is_null(record, field) ? 0 : libmsi_record_get_int(record, field);
}

// Runs a query and hands each record to row; false with the reason when the database cannot
// answer it (a damaged package).
template <typename Row> bool Each(LibmsiDatabase* db, const std::string& sql, std::string& error, Row row)
{
    ErrorHolder failure;
    Ref<LibmsiQuery> query(libmsi_query_new(db, sql.c_str(), &failure.error));
    if (!query || !libmsi_query_execute(query.get(), nullptr, &failure.error)) {
        error = sql + ": " + failure.Text();
        return false;
    }
    while (true) {
        ErrorHolder end;
        Ref<LibmsiRecord> record(libmsi_query_fetch(query.get(), &end.error));
        if (!record)
            break;
        row(record.get());
    }
    libmsi_query_close(query.get(), nullptr);
    return true;
}

// libmsi trusts a table's column list and crashes on a query of a table whose list is damaged
// (numbers out of range or missing): the list is checked first, through the system table,
// whose own layout is fixed. True when the columns are numbered 1..n without gaps and hold names.
bool ColumnsSound(LibmsiDatabase* db, const std::string& table, const std::vector<std::string>& names,
                  std::string& error)
{
    std::map<int, std::string> columns;
    bool sound = true;
    std::string quoted = table;
    for (char& c : quoted) {
        if (c == '\'')
            c = '_';
    }
    if (!Each(db, "SELECT `Number`, `Name` FROM `_Columns` WHERE `Table` = '" + quoted + "'", error,
              [&](LibmsiRecord* r) {
                  const int number = IntOf(r, 1);
                  sound = sound && number >= 1 && number <= 32 && columns.emplace(number, StringOf(r, 2)).second;
              }))
        return false;
    for (size_t k = 1; sound && k <= columns.size(); ++k)
        sound = columns.count(static_cast<int>(k)) == 1;
    for (const std::string& name : names) {
        sound = sound && std::any_of(columns.begin(), columns.end(), [&](const auto& c) { return c.second == name; });
    }
    if (!sound || columns.empty())
        error = "damaged column list of the " + table + " table";
    return sound && !columns.empty();
}

} // namespace

ReadResult ReadPackage(const std::string& hostPath, PackageData& data, std::string& error)
{
    struct stat info
    {
    };
    if (stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "cannot open " + hostPath;
        return ReadResult::CannotOpen;
    }
    ErrorHolder failure;
    Ref<LibmsiDatabase> db(libmsi_database_new(hostPath.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &failure.error));
    if (!db) {
        error = "not a Windows Installer package: " + failure.Text();
        return ReadResult::Invalid;
    }
    Ref<LibmsiSummaryInfo> summary(libmsi_summary_info_new(db.get(), 0, &failure.error));
    if (!summary) {
        error = "no summary information: " + failure.Text();
        return ReadResult::Invalid;
    }
    const gchar* templ = libmsi_summary_info_get_string(summary.get(), LIBMSI_PROPERTY_TEMPLATE, nullptr);
    const gchar* revision = libmsi_summary_info_get_string(summary.get(), LIBMSI_PROPERTY_UUID, nullptr);
    const std::string templateText = templ ? templ : "";
    data.platform = templateText.substr(0, templateText.find(';'));
    data.packageCode = revision ? revision : "";

    std::set<std::string> tables;
    if (!Each(db.get(), "SELECT `Name` FROM `_Tables`", error, [&](LibmsiRecord* r) { tables.insert(StringOf(r, 1)); }))
        return ReadResult::Invalid;
    for (const char* required : {"Property", "Directory", "Component"}) {
        if (!tables.count(required)) {
            error = std::string("no ") + required + " table";
            return ReadResult::Invalid;
        }
    }
    const std::pair<const char*, std::vector<std::string>> queried[] = {
        {"Property", {"Property", "Value"}},
        {"Directory", {"Directory", "Directory_Parent", "DefaultDir"}},
        {"Component", {"Component", "Directory_", "Attributes", "Condition"}},
        {"File", {"File", "Component_", "FileName", "Sequence"}},
        {"Registry", {"Registry", "Root", "Key", "Name", "Value", "Component_"}},
        {"Media", {"DiskId", "LastSequence", "Cabinet"}},
        {"InstallExecuteSequence", {"Action", "Condition", "Sequence"}},
        {"CustomAction", {"Action", "Type", "Source", "Target"}},
        {"CreateFolder", {"Directory_", "Component_"}},
    };
    for (const auto& [table, names] : queried) {
        if (tables.count(table) && !ColumnsSound(db.get(), table, names, error))
            return ReadResult::Invalid;
    }
    bool ok = Each(db.get(), "SELECT `Property`, `Value` FROM `Property`", error,
                   [&](LibmsiRecord* r) { data.properties[StringOf(r, 1)] = StringOf(r, 2); });
    ok = ok && Each(db.get(), "SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`", error,
                    [&](LibmsiRecord* r) {
                        data.directories[StringOf(r, 1)] = {StringOf(r, 2), StringOf(r, 3)};
                    });
    ok = ok && Each(db.get(), "SELECT `Component`, `Directory_`, `Attributes`, `Condition` FROM `Component`", error,
                    [&](LibmsiRecord* r) {
                        data.components.push_back({StringOf(r, 1), StringOf(r, 2), IntOf(r, 3), StringOf(r, 4)});
                    });
    if (ok && tables.count("File"))
        ok = Each(db.get(), "SELECT `File`, `Component_`, `FileName`, `Sequence` FROM `File`", error,
                  [&](LibmsiRecord* r) {
                      data.files.push_back({StringOf(r, 1), StringOf(r, 2), StringOf(r, 3), IntOf(r, 4)});
                  });
    if (ok && tables.count("Registry"))
        ok = Each(db.get(), "SELECT `Registry`, `Root`, `Key`, `Name`, `Value`, `Component_` FROM `Registry`", error,
                  [&](LibmsiRecord* r) {
                      data.registry.push_back({StringOf(r, 1), IntOf(r, 2), StringOf(r, 3), NullableOf(r, 4),
                                               NullableOf(r, 5), StringOf(r, 6)});
                  });
    if (ok && tables.count("Media"))
        ok = Each(db.get(), "SELECT `DiskId`, `LastSequence`, `Cabinet` FROM `Media` ORDER BY `DiskId`", error,
                  [&](LibmsiRecord* r) {
                      data.media.push_back({IntOf(r, 1), IntOf(r, 2), StringOf(r, 3)});
                  });
    if (ok && tables.count("InstallExecuteSequence"))
        ok =
            Each(db.get(), "SELECT `Action`, `Condition`, `Sequence` FROM `InstallExecuteSequence` ORDER BY `Sequence`",
                 error, [&](LibmsiRecord* r) {
                     data.executeSequence.push_back({StringOf(r, 1), StringOf(r, 2), IntOf(r, 3)});
                 });
    if (ok && tables.count("CustomAction"))
        ok = Each(db.get(), "SELECT `Action`, `Type`, `Source`, `Target` FROM `CustomAction`", error,
                  [&](LibmsiRecord* r) {
                      data.customActions[StringOf(r, 1)] = {IntOf(r, 2), StringOf(r, 3), StringOf(r, 4)};
                  });
    if (ok && tables.count("CreateFolder"))
        ok = Each(db.get(), "SELECT `Directory_`, `Component_` FROM `CreateFolder`", error,
                  [&](LibmsiRecord* r) { data.createFolders.emplace_back(StringOf(r, 1), StringOf(r, 2)); });
    return ok ? ReadResult::Ok : ReadResult::Invalid;
}

namespace {

// The cabinet's bytes: a stream of the package ("#name") or a file in the package's folder.
Ref<GInputStream> OpenCabinet(const std::string& packagePath, const std::string& cabinet, std::string& error)
{
    if (!cabinet.empty() && cabinet[0] == '#') {
        ErrorHolder failure;
        Ref<LibmsiDatabase> db(
            libmsi_database_new(packagePath.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &failure.error));
        if (!db) {
            error = failure.Text();
            return nullptr;
        }
        GBytes* bytes = nullptr;
        std::string streamName = cabinet.substr(1);
        for (char& c : streamName) {
            if (c == '\'')
                c = '_';
        }
        std::string queryError;
        Each(db.get(), "SELECT `Data` FROM `_Streams` WHERE `Name` = '" + streamName + "'", queryError,
             [&](LibmsiRecord* r) {
                 Ref<GInputStream> stream(libmsi_record_get_stream(r, 1));
                 if (!stream || bytes)
                     return;
                 GByteArray* all = g_byte_array_new();
                 guint8 chunk[65536];
                 gssize got = 0;
                 while ((got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr)) > 0)
                     g_byte_array_append(all, chunk, static_cast<guint>(got));
                 bytes = g_byte_array_free_to_bytes(all);
             });
        if (!bytes) {
            error = "the package has no stream " + cabinet.substr(1);
            return nullptr;
        }
        Ref<GInputStream> memory(g_memory_input_stream_new_from_bytes(bytes));
        g_bytes_unref(bytes);
        return memory;
    }
    const std::string folder = packagePath.substr(0, packagePath.find_last_of('/') + 1);
    Ref<GFile> file(g_file_new_for_path((folder + cabinet).c_str()));
    ErrorHolder failure;
    Ref<GInputStream> stream(reinterpret_cast<GInputStream*>(g_file_read(file.get(), nullptr, &failure.error)));
    if (!stream)
        error = "cannot open the cabinet " + cabinet + ": " + failure.Text();
    return stream;
}

} // namespace

bool ExtractCabinet(const std::string& packagePath, const std::string& cabinet, const std::string& folder,
                    std::string& error)
{
    Ref<GInputStream> stream = OpenCabinet(packagePath, cabinet, error);
    if (!stream)
        return false;
    Ref<GCabCabinet> cab(gcab_cabinet_new());
    ErrorHolder failure;
    if (!gcab_cabinet_load(cab.get(), stream.get(), nullptr, &failure.error)) {
        error = "damaged cabinet " + cabinet + ": " + failure.Text();
        return false;
    }
    Ref<GFile> target(g_file_new_for_path(folder.c_str()));
    if (!gcab_cabinet_extract_simple(cab.get(), target.get(), nullptr, nullptr, nullptr, &failure.error)) {
        error = "cannot extract " + cabinet + ": " + failure.Text();
        return false;
    }
    return true;
}

} // namespace WinShim::Msi
