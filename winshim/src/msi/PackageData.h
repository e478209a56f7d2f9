#pragma once
// What the installer stand-in reads of a Windows Installer package: the tables it applies, as
// plain text, read with libmsi. Nothing here knows the machine. Only the package reader helper
// calls these (PackageReader.h): libmsi may crash on a damaged package.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace WinShim::Msi {

struct DirectoryRow
{
    std::string parent;
    std::string defaultDir;
};

struct ComponentRow
{
    std::string id;
    std::string directory;
    int attributes = 0;
    std::string condition;
};

struct FileRow
{
    std::string key;
    std::string component;
    std::string fileName;
    int sequence = 0;
};

struct RegistryRow
{
    std::string id;
    int root = 0;
    std::string key;
    std::optional<std::string> name;
    std::optional<std::string> value;
    std::string component;
};

struct MediaRow
{
    int diskId = 0;
    int lastSequence = 0;
    std::string cabinet;
};

struct SequenceRow
{
    std::string action;
    std::string condition;
    int sequence = 0;
};

struct CustomActionRow
{
    int type = 0;
    std::string source;
    std::string target;
};

struct PackageData
{
    std::string platform;    // of the summary's Template: "Intel", "x64", "Intel64", "Arm64" ...
    std::string packageCode; // the summary's revision number
    std::map<std::string, std::string> properties;
    std::map<std::string, DirectoryRow> directories;
    std::vector<ComponentRow> components;
    std::vector<FileRow> files;
    std::vector<RegistryRow> registry;
    std::vector<MediaRow> media;
    std::vector<SequenceRow> executeSequence;
    std::map<std::string, CustomActionRow> customActions;
    std::vector<std::pair<std::string, std::string>> createFolders; // directory, component
};

enum class ReadResult
{
    Ok,
    CannotOpen, // missing or unreadable file
    Invalid,    // not a package, or a damaged one
    NoReader,   // the package reader helper could not be run (PackageReader.h)
};

ReadResult ReadPackage(const std::string& hostPath, PackageData& data, std::string& error);

// Extracts the files of a cabinet (embedded as "#name" or a file beside the package) into folder,
// each named by its File table key. False with a reason when the cabinet is missing or damaged.
bool ExtractCabinet(const std::string& packagePath, const std::string& cabinet, const std::string& folder,
                    std::string& error);

} // namespace WinShim::Msi
