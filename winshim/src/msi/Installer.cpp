#include "Installer.h"

#include "Format.h"
#include "PackageReader.h"

#include "../Internal.h"
#include "../RegistryView.h"
#include "machine/HostPath.h"
#include "machine/MachineFolder.h"
#include "machine/NameFold.h"
#include "machine/RegistryStore.h"

#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WinShim::Msi {

namespace fs = std::filesystem;

namespace {

constexpr int component64Bit = 0x100; // msidbComponentAttributes64bit
constexpr int customActionError = 19; // type of an action that ends the installation with an error
constexpr int customActionProperty = 51;
const char* const uninstallPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path;
}

// The long target name of a DefaultDir or FileName entry ("short|long", "target:source").
std::string TargetName(const std::string& entry)
{
    std::string target = entry.substr(0, entry.find(':'));
    const size_t bar = target.find('|');
    return bar == std::string::npos ? target : target.substr(bar + 1);
}

// The packed form Windows Installer keys products by: each group of the GUID reversed, the last
// eight bytes with their two hex digits swapped.
std::string Squished(const std::string& guid)
{
    std::string hex;
    for (char c : guid) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (hex.size() != 32)
        return hex;
    std::string out(hex.rend() - 8, hex.rend());
    out.append(hex.rend() - 12, hex.rend() - 8);
    out.append(hex.rend() - 16, hex.rend() - 12);
    for (size_t k = 16; k < 32; k += 2) {
        out += hex[k + 1];
        out += hex[k];
    }
    return out;
}

DWORD VersionNumber(const std::string& version, DWORD parts[3])
{
    parts[0] = parts[1] = parts[2] = 0;
    size_t start = 0;
    for (int k = 0; k < 3 && start <= version.size(); ++k) {
        parts[k] = static_cast<DWORD>(std::strtoul(version.c_str() + start, nullptr, 10));
        const size_t dot = version.find('.', start);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return (parts[0] & 0xFF) << 24 | (parts[1] & 0xFF) << 16 | (parts[2] & 0xFFFF);
}

std::string Dword(DWORD value)
{
    std::string out;
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
    return out;
}

std::string Text(const std::string& value)
{
    return value + '\0';
}

std::vector<std::string> MultiStrings(const std::string& data)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < data.size()) {
        const size_t end = data.find('\0', start);
        const std::string piece = data.substr(start, (end == std::string::npos ? data.size() : end) - start);
        if (piece.empty())
            break;
        out.push_back(piece);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// Windows Installer runs one installation at a time per machine.
class MachineLock
{
public:
    explicit MachineLock(const fs::path& machine)
    {
        fd_ = open((machine / ".msi-execute.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~MachineLock()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

struct PlacedFile
{
    fs::path target;
    fs::path staged;
    fs::path backup; // an earlier file at the target, put back on failure
    bool executable = false;
};

struct RegistryWrite
{
    KeyId root = 0;
    std::string key;
    std::optional<std::string> name; // no name: only the key is created
    RegistryData value;
};

class Installation
{
public:
    Installation(const std::string& packagePath, const std::string& commandLine, int uiLevel)
        : packagePath_(packagePath), commandLine_(commandLine), uiLevel_(uiLevel)
    {
    }

    UINT Run(std::string& reason);

private:
    UINT Fail(UINT code, const std::string& why, std::string& reason)
    {
        reason = why;
        return code;
    }
    std::string Property(const std::string& name) const
    {
        auto it = properties_.find(name);
        return it == properties_.end() ? std::string() : it->second;
    }
    void SetBuiltInProperties();
    std::string SourceFolder() const;
    bool ResolveDirectories(std::string& reason);
    std::string ResolveDirectory(const std::string& id, std::set<std::string>& visiting, bool& ok);
    Resolver MakeResolver() const;
    UINT PlanRegistry(std::string& reason);
    void PlanUninstallEntry(size_t bytes);
    UINT StageFiles(const fs::path& staging, std::string& reason);
    LONG PlaceFiles();
    void UndoFiles();
    LONG WriteRegistry(RegistryStore& store);

    std::string packagePath_;
    std::string commandLine_;
    int uiLevel_;
    fs::path hostPackage_;
    fs::path machine_;
    MachineFacts facts_;
    PackageData package_;
    bool is64Bit_ = false;
    bool perMachine_ = true;
    std::map<std::string, std::string> properties_;
    std::map<std::string, std::string> directories_; // id -> "C:\...\"
    std::map<std::string, const ComponentRow*> components_;
    std::vector<RegistryWrite> writes_;
    std::vector<PlacedFile> files_;
    std::vector<fs::path> createdFolders_;
    std::set<std::string> folders_; // Windows paths of folders to create
};

// The package's folder as a Windows path with its closing separator; a package outside the
// machine's drives keeps its host path.
std::string Installation::SourceFolder() const
{
    const std::string windows = WindowsPathOf(fs::absolute(hostPackage_).parent_path());
    const char separator = windows.size() > 1 && windows[1] == ':' ? '\\' : '/';
    return windows.empty() || windows.back() == separator ? windows : windows + separator;
}

void Installation::SetBuiltInProperties()
{
    const std::string profile = "C:\\Users\\" + ProfileName(facts_.user) + "\\";
    const std::string version = std::to_string(facts_.major * 100 + facts_.minor);
    properties_ = {
        {"ROOTDRIVE", "C:\\"},
        {"WindowsFolder", "C:\\Windows\\"},
        {"System64Folder", "C:\\Windows\\System32\\"},
        {"SystemFolder", "C:\\Windows\\SysWOW64\\"},
        {"ProgramFiles64Folder", "C:\\Program Files\\"},
        {"ProgramFilesFolder", "C:\\Program Files (x86)\\"},
        {"CommonFiles64Folder", "C:\\Program Files\\Common Files\\"},
        {"CommonFilesFolder", "C:\\Program Files (x86)\\Common Files\\"},
        {"CommonAppDataFolder", "C:\\ProgramData\\"},
        {"FontsFolder", "C:\\Windows\\Fonts\\"},
        {"AppDataFolder", profile + "AppData\\Roaming\\"},
        {"LocalAppDataFolder", profile + "AppData\\Local\\"},
        {"TempFolder", profile + "AppData\\Local\\Temp\\"},
        {"PersonalFolder", profile + "Documents\\"},
        // The shell folders of all users, where per-machine packages put their shortcuts.
        {"DesktopFolder", "C:\\Users\\Public\\Desktop\\"},
        {"StartMenuFolder", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\"},
        {"ProgramMenuFolder", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\"},
        {"StartupFolder", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\"},
        {"VersionNT", version},
        {"VersionNT64", version},
        {"Msix64", version},
        {"WindowsBuild", std::to_string(facts_.build)},
        {"ServicePackLevel", std::to_string(facts_.servicePackMajor)},
        {"LogonUser", facts_.user},
        {"Privileged", facts_.elevated ? "1" : ""},
        {"AdminUser", facts_.elevated ? "1" : ""},
        {"OriginalDatabase", packagePath_},
        {"DATABASE", packagePath_},
        {"SourceDir", SourceFolder()},
    };
}

std::string Installation::ResolveDirectory(const std::string& id, std::set<std::string>& visiting, bool& ok)
{
    if (auto done = directories_.find(id); done != directories_.end())
        return done->second;
    auto row = package_.directories.find(id);
    std::string path;
    if (!Property(id).empty() && (id != "SourceDir")) {
        // A property of the directory's name (a standard folder, or one the command line sets) wins.
        path = WithSlash(Property(id));
    } else if (row == package_.directories.end() || !visiting.insert(id).second) {
        ok = false;
        return {};
    } else if (row->second.parent.empty() || row->second.parent == id) {
        path = WithSlash(Property("TARGETDIR").empty() ? Property("ROOTDRIVE") : Property("TARGETDIR"));
    } else {
        path = ResolveDirectory(row->second.parent, visiting, ok);
        const std::string name = TargetName(row->second.defaultDir);
        if (!name.empty() && name != ".")
            path = WithSlash(path + name);
    }
    directories_[id] = path;
    return path;
}

bool Installation::ResolveDirectories(std::string& reason)
{
    for (const auto& [id, row] : package_.directories) {
        std::set<std::string> visiting;
        bool ok = true;
        ResolveDirectory(id, visiting, ok);
        if (!ok) {
            reason = "the Directory table does not lead " + id + " to the root";
            return false;
        }
    }
    // After costing every folder is a property of its own name.
    for (const auto& [id, path] : directories_)
        properties_[id] = path;
    return true;
}

Resolver Installation::MakeResolver() const
{
    Resolver resolver;
    resolver.property = [this](const std::string& name) { return Property(name); };
    resolver.file = [this](const std::string& key) -> std::string {
        for (const FileRow& file : package_.files) {
            if (file.key != key)
                continue;
            auto component = components_.find(file.component);
            if (component == components_.end())
                return {};
            auto folder = directories_.find(component->second->directory);
            return folder == directories_.end() ? std::string() : folder->second + TargetName(file.fileName);
        }
        return {};
    };
    resolver.component = [this](const std::string& key) -> std::string {
        auto component = components_.find(key);
        if (component == components_.end())
            return {};
        auto folder = directories_.find(component->second->directory);
        return folder == directories_.end() ? std::string() : folder->second;
    };
    return resolver;
}

UINT Installation::PlanRegistry(std::string& reason)
{
    const Resolver resolve = MakeResolver();
    for (const RegistryRow& row : package_.registry) {
        auto component = components_.find(row.component);
        if (component == components_.end())
            continue;
        RegistryWrite write;
        std::string key = Format(row.key, resolve);
        switch (row.root) {
        case -1:
            write.root = perMachine_ ? LocalMachineKey : CurrentUserKey;
            break;
        case 0:
            write.root = perMachine_ ? LocalMachineKey : CurrentUserKey;
            key = (perMachine_ ? "SOFTWARE\\Classes\\" : "Software\\Classes\\") + key;
            break;
        case 1:
            write.root = CurrentUserKey;
            break;
        case 2:
            write.root = LocalMachineKey;
            break;
        default:
            // HKEY_USERS holds other accounts' hives, which this machine does not keep.
            return Fail(ERROR_INSTALL_FAILURE, "Registry row " + row.id + " writes a root this machine lacks", reason);
        }
        if (write.root == LocalMachineKey && !(component->second->attributes & component64Bit))
            key = Wow32Path(key);
        write.key = key;
        const std::string name = row.name ? Format(*row.name, resolve) : std::string();
        if (!row.value && (name == "+" || name == "*" || name == "-")) {
            if (name == "-")
                continue; // only removed on uninstallation
        } else {
            write.name = name;
            write.value = RegistryValueOf(row.value, resolve);
        }
        writes_.push_back(std::move(write));
    }
    return ERROR_SUCCESS;
}

void Installation::PlanUninstallEntry(size_t bytes)
{
    const std::string code = Property("ProductCode");
    const KeyId root = perMachine_ ? LocalMachineKey : CurrentUserKey;
    std::string key =
        std::string(perMachine_ ? uninstallPath : "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + code;
    if (perMachine_ && !is64Bit_)
        key = Wow32Path(key);
    auto add = [&](const std::string& name, DWORD type, const std::string& data) {
        RegistryWrite write;
        write.root = root;
        write.key = key;
        write.name = name;
        write.value.type = type;
        write.value.data = data;
        writes_.push_back(std::move(write));
    };
    DWORD parts[3];
    const DWORD version = VersionNumber(Property("ProductVersion"), parts);
    std::string location = Property("ARPINSTALLLOCATION");
    for (const char* folder : {"INSTALLDIR", "APPLICATIONFOLDER", "INSTALLFOLDER"}) {
        if (location.empty() && directories_.count(folder))
            location = directories_.at(folder);
    }
    char date[16] = {};
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::snprintf(date, sizeof date, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    add("AuthorizedCDFPrefix", REG_SZ, Text(""));
    add("Comments", REG_SZ, Text(Property("ARPCOMMENTS")));
    add("Contact", REG_SZ, Text(Property("ARPCONTACT")));
    add("DisplayVersion", REG_SZ, Text(Property("ProductVersion")));
    add("HelpLink", REG_EXPAND_SZ, Text(Property("ARPHELPLINK")));
    add("HelpTelephone", REG_SZ, Text(Property("ARPHELPTELEPHONE")));
    add("InstallDate", REG_SZ, Text(date));
    add("InstallLocation", REG_SZ, Text(location));
    add("InstallSource", REG_SZ, Text(Property("SourceDir")));
    const bool noModify = !Property("ARPNOMODIFY").empty();
    add("ModifyPath", REG_EXPAND_SZ, Text("MsiExec.exe /I" + code));
    if (noModify)
        add("NoModify", REG_DWORD, Dword(1));
    if (!Property("ARPNOREPAIR").empty())
        add("NoRepair", REG_DWORD, Dword(1));
    if (!Property("ARPNOREMOVE").empty())
        add("NoRemove", REG_DWORD, Dword(1));
    if (!Property("ARPSYSTEMCOMPONENT").empty())
        add("SystemComponent", REG_DWORD, Dword(1));
    add("Publisher", REG_SZ, Text(Property("Manufacturer")));
    add("Readme", REG_EXPAND_SZ, Text(Property("ARPREADME")));
    add("Size", REG_SZ, Text(""));
    add("EstimatedSize", REG_DWORD, Dword(static_cast<DWORD>((bytes + 1023) / 1024)));
    add("UninstallString", REG_EXPAND_SZ, Text(std::string("MsiExec.exe ") + (noModify ? "/X" : "/I") + code));
    add("URLInfoAbout", REG_SZ, Text(Property("ARPURLINFOABOUT")));
    add("URLUpdateInfo", REG_SZ, Text(Property("ARPURLUPDATEINFO")));
    add("VersionMajor", REG_DWORD, Dword(parts[0]));
    add("VersionMinor", REG_DWORD, Dword(parts[1]));
    add("WindowsInstaller", REG_DWORD, Dword(1));
    add("Version", REG_DWORD, Dword(version));
    add("Language", REG_DWORD,
        Dword(static_cast<DWORD>(std::strtoul(Property("ProductLanguage").c_str(), nullptr, 10))));
    add("DisplayName", REG_SZ, Text(Property("ProductName")));

    // The product's own registration, which tells a later package of the same ProductCode apart.
    RegistryWrite product;
    product.root = root;
    product.key = std::string(perMachine_ ? "SOFTWARE\\Classes\\Installer\\Products\\"
                                          : "Software\\Microsoft\\Installer\\Products\\") +
                  Squished(code);
    for (const auto& [name, data] : std::vector<std::pair<std::string, std::string>>{
             {"ProductName", Text(Property("ProductName"))},
             {"PackageCode", Text(Squished(package_.packageCode))},
             {"Language", Dword(static_cast<DWORD>(std::strtoul(Property("ProductLanguage").c_str(), nullptr, 10)))},
             {"Version", Dword(version)}}) {
        product.name = name;
        product.value.type = name == "Language" || name == "Version" ? REG_DWORD : REG_SZ;
        product.value.data = data;
        writes_.push_back(product);
    }
}

UINT Installation::StageFiles(const fs::path& staging, std::string& reason)
{
    std::set<std::string> cabinets;
    size_t bytes = 0;
    for (const FileRow& file : package_.files) {
        auto component = components_.find(file.component);
        if (component == components_.end())
            continue;
        const MediaRow* media = nullptr;
        for (const MediaRow& row : package_.media) {
            if (file.sequence <= row.lastSequence) {
                media = &row;
                break;
            }
        }
        if (!media || media->cabinet.empty())
            return Fail(ERROR_INSTALL_FAILURE, "no cabinet holds the file " + file.key, reason);
        if (cabinets.insert(media->cabinet).second) {
            std::string error;
            if (!ExtractCabinetApart(hostPackage_.string(), media->cabinet, staging.string(), error))
                return Fail(ERROR_INSTALL_FAILURE, error, reason);
        }
        PlacedFile placed;
        placed.staged = staging / file.key;
        std::error_code ec;
        if (!fs::is_regular_file(placed.staged, ec))
            return Fail(ERROR_INSTALL_FAILURE, "the cabinet " + media->cabinet + " lacks " + file.key, reason);
        bytes += static_cast<size_t>(fs::file_size(placed.staged, ec));
        const std::string folder = directories_.at(component->second->directory);
        const std::string name = TargetName(file.fileName);
        placed.target = HostPath(folder + name);
        const std::string folded = FoldName(name);
        for (const char* extension : {".EXE", ".COM", ".BAT", ".CMD"}) {
            const std::string ext(extension);
            placed.executable = placed.executable || (folded.size() > ext.size() &&
                                                      folded.compare(folded.size() - ext.size(), ext.size(), ext) == 0);
        }
        folders_.insert(folder);
        files_.push_back(placed);
    }
    PlanUninstallEntry(bytes);
    return ERROR_SUCCESS;
}

LONG Installation::PlaceFiles()
{
    std::vector<std::string> folders(folders_.begin(), folders_.end());
    for (const std::string& folder : folders) {
        // Create missing folders one level at a time, so a failure removes exactly what was made.
        fs::path host = HostPath(folder);
        std::vector<fs::path> missing;
        std::error_code ec;
        for (fs::path p = host; !p.empty() && !fs::exists(p, ec) && p != p.parent_path(); p = p.parent_path())
            missing.push_back(p);
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (!fs::create_directory(*it, ec) && ec)
                return ERROR_INSTALL_FAILURE;
            createdFolders_.push_back(*it);
        }
    }
    for (PlacedFile& file : files_) {
        std::error_code ec;
        if (fs::exists(file.target, ec)) {
            file.backup = file.staged.string() + ".previous";
            fs::rename(file.target, file.backup, ec);
            if (ec)
                return ERROR_INSTALL_FAILURE;
        }
        fs::rename(file.staged, file.target, ec);
        if (ec)
            return ERROR_INSTALL_FAILURE;
        chmod(file.target.c_str(), file.executable ? 0755 : 0644);
        file.staged.clear();
    }
    return ERROR_SUCCESS;
}

void Installation::UndoFiles()
{
    std::error_code ec;
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
        if (!it->staged.empty())
            continue; // never placed
        fs::remove(it->target, ec);
        if (!it->backup.empty())
            fs::rename(it->backup, it->target, ec);
    }
    for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it)
        fs::remove(*it, ec); // only when still empty
}

LONG Installation::WriteRegistry(RegistryStore& store)
{
    for (const RegistryWrite& write : writes_) {
        KeyId key = 0;
        if (LONG status = store.Create(write.root, write.key, key); status != ERROR_SUCCESS)
            return status;
        if (!write.name)
            continue;
        std::string data = write.value.data;
        if (write.value.type == REG_MULTI_SZ && write.value.merge != RegistryData::Merge::Replace) {
            RegistryValue stored;
            std::vector<std::string> kept;
            if (store.Get(key, *write.name, stored) == ERROR_SUCCESS && stored.type == REG_MULTI_SZ) {
                for (const std::string& entry : MultiStrings(stored.data)) {
                    bool again = false;
                    for (const std::string& added : write.value.strings)
                        again = again || added == entry;
                    if (!again)
                        kept.push_back(entry);
                }
            }
            std::vector<std::string> merged = write.value.strings;
            if (write.value.merge == RegistryData::Merge::Append)
                merged.insert(merged.begin(), kept.begin(), kept.end());
            else
                merged.insert(merged.end(), kept.begin(), kept.end());
            data.clear();
            for (const std::string& entry : merged)
                data += entry + '\0';
            data += '\0';
        }
        if (LONG status = store.Set(key, *write.name, write.value.type, data); status != ERROR_SUCCESS)
            return status;
    }
    return ERROR_SUCCESS;
}

UINT Installation::Run(std::string& reason)
{
    machine_ = CurrentMachine(&reason);
    if (machine_.empty() || !CurrentFacts(facts_))
        return Fail(ERROR_INSTALL_FAILURE, "no machine: " + reason, reason);
    // What counts is this process's token: one the desktop shell started runs with the user's.
    facts_.elevated = ProcessElevated();
    hostPackage_ = HostPath(packagePath_);
    std::string error;
    switch (ReadPackageApart(hostPackage_.string(), package_, error)) {
    case ReadResult::NoReader:
        return Fail(ERROR_INSTALL_SERVICE_FAILURE, error, reason);
    case ReadResult::CannotOpen:
        return Fail(ERROR_INSTALL_PACKAGE_OPEN_FAILED, error, reason);
    case ReadResult::Invalid:
        return Fail(ERROR_INSTALL_PACKAGE_INVALID, error, reason);
    case ReadResult::Ok:
        break;
    }
    if (package_.platform == "x64" || package_.platform == "AMD64")
        is64Bit_ = true;
    else if (!package_.platform.empty() && package_.platform != "Intel")
        return Fail(ERROR_INSTALL_PLATFORM_UNSUPPORTED, "a package for " + package_.platform, reason);
    std::map<std::string, std::string> given;
    if (!ParseCommandLine(commandLine_, given))
        return Fail(ERROR_INVALID_COMMAND_LINE, "not a list of PROPERTY=value: " + commandLine_, reason);

    SetBuiltInProperties();
    for (const auto& [name, value] : package_.properties)
        properties_[name] = value;
    for (const auto& [name, value] : given)
        properties_[name] = value;
    properties_["UILevel"] = std::to_string(uiLevel_);
    const std::string code = Property("ProductCode");
    if (code.empty())
        return Fail(ERROR_INSTALL_PACKAGE_INVALID, "the package has no ProductCode", reason);
    const std::string allUsers = Property("ALLUSERS");
    perMachine_ = allUsers == "1" || (allUsers == "2" && facts_.elevated);
    if (perMachine_ && !facts_.elevated)
        return Fail(ERROR_INSTALL_FAILURE, "a per-machine installation needs an elevated machine", reason);

    LONG status = ERROR_SUCCESS;
    std::shared_ptr<RegistryStore> store = RegistryStore::ForMachine(machine_, status);
    if (!store)
        return Fail(ERROR_INSTALL_FAILURE, "the machine's registry cannot be opened", reason);
    // Another package of the same ProductCode: nothing to do for the same package, 1638 otherwise.
    for (const auto& [root, path] :
         {std::pair<KeyId, const char*>{LocalMachineKey, "SOFTWARE\\Classes\\Installer\\Products\\"},
          {CurrentUserKey, "Software\\Microsoft\\Installer\\Products\\"}}) {
        KeyId product = 0;
        if (store->Open(root, std::string(path) + Squished(code), product) != ERROR_SUCCESS)
            continue;
        RegistryValue packageCode;
        store->Get(product, "PackageCode", packageCode);
        if (packageCode.data.substr(0, packageCode.data.find('\0')) == Squished(package_.packageCode))
            return ERROR_SUCCESS;
        return Fail(ERROR_PRODUCT_VERSION, "another version of " + code + " is installed", reason);
    }

    for (const ComponentRow& component : package_.components)
        components_[component.id] = &component;
    auto property = [this](const std::string& name) { return Property(name); };
    bool reboot = false;
    for (const SequenceRow& step : package_.executeSequence) {
        if (!Condition(step.condition, property))
            continue;
        if (step.action == "ScheduleReboot") {
            reboot = true;
            continue;
        }
        auto action = package_.customActions.find(step.action);
        if (action == package_.customActions.end())
            continue;
        const int type = action->second.type & 0x3F;
        if (type == customActionError)
            return Fail(ERROR_INSTALL_FAILURE,
                        "the action " + step.action +
                            " ends the installation: " + Format(action->second.target, MakeResolver()),
                        reason);
        if (type == customActionProperty)
            properties_[action->second.source] = Format(action->second.target, MakeResolver());
    }
    if (!ResolveDirectories(reason))
        return ERROR_INSTALL_PACKAGE_INVALID;
    for (auto it = components_.begin(); it != components_.end();) {
        if (!Condition(it->second->condition, property) || !directories_.count(it->second->directory))
            it = components_.erase(it);
        else
            ++it;
    }
    for (const auto& [directory, component] : package_.createFolders) {
        if (components_.count(component) && directories_.count(directory))
            folders_.insert(directories_.at(directory));
    }
    if (UINT planned = PlanRegistry(reason); planned != ERROR_SUCCESS)
        return planned;

    MachineLock lock(machine_);
    if (!lock.Held())
        return Fail(ERROR_INSTALL_ALREADY_RUNNING, "another installation is running on this machine", reason);
    char name[64];
    std::snprintf(name, sizeof name, ".msi-staging-%d", static_cast<int>(getpid()));
    const fs::path staging = machine_ / name;
    std::error_code ec;
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    UINT result = StageFiles(staging, reason);
    if (result == ERROR_SUCCESS) {
        // The registry and the files change together: the files are placed inside the registry
        // transaction, and taken back when it does not commit.
        bool placed = false;
        status = store->Transaction([&]() -> LONG {
            if (LONG written = WriteRegistry(*store); written != ERROR_SUCCESS)
                return written;
            placed = true;
            return PlaceFiles();
        });
        if (status != ERROR_SUCCESS) {
            if (placed)
                UndoFiles();
            result = Fail(ERROR_INSTALL_FAILURE,
                          "the machine could not be changed (status " + std::to_string(status) + ")", reason);
        }
    }
    fs::remove_all(staging, ec);
    if (result != ERROR_SUCCESS)
        return result;
    const std::string rebootProperty = FoldName(Property("REBOOT"));
    if (!rebootProperty.empty() && rebootProperty[0] == 'F')
        reboot = true;
    if (!rebootProperty.empty() && rebootProperty[0] == 'R')
        reboot = false;
    return reboot ? ERROR_SUCCESS_REBOOT_REQUIRED : ERROR_SUCCESS;
}

} // namespace

UINT Install(const std::string& packagePath, const std::string& commandLine, int uiLevel, std::string& reason)
{
    return Installation(packagePath, commandLine, uiLevel).Run(reason);
}

} // namespace WinShim::Msi
