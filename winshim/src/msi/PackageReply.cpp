#include "PackageReply.h"

#include <nlohmann/json.hpp>

namespace WinShim::Msi {

namespace {

using Json = nlohmann::json;

// Texts of a damaged package need not be UTF-8; JSON carries them with the bad bytes replaced.
std::string Dump(const Json& json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json Nullable(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

std::optional<std::string> NullableOf(const Json& json)
{
    return json.is_null() ? std::nullopt : std::optional<std::string>(json.get<std::string>());
}

const char* ResultName(ReadResult result)
{
    switch (result) {
    case ReadResult::Ok:
        return "ok";
    case ReadResult::CannotOpen:
        return "cannot-open";
    case ReadResult::Invalid:
    case ReadResult::NoReader:
        break;
    }
    return "invalid";
}

} // namespace

std::string PackageReply(const PackageData& data)
{
    Json package = {{"platform", data.platform}, {"packageCode", data.packageCode}, {"properties", data.properties}};
    Json& directories = package["directories"] = Json::object();
    for (const auto& [id, row] : data.directories)
        directories[id] = {row.parent, row.defaultDir};
    Json& components = package["components"] = Json::array();
    for (const ComponentRow& row : data.components)
        components.push_back({row.id, row.directory, row.attributes, row.condition});
    Json& files = package["files"] = Json::array();
    for (const FileRow& row : data.files)
        files.push_back({row.key, row.component, row.fileName, row.sequence});
    Json& registry = package["registry"] = Json::array();
    for (const RegistryRow& row : data.registry)
        registry.push_back({row.id, row.root, row.key, Nullable(row.name), Nullable(row.value), row.component});
    Json& media = package["media"] = Json::array();
    for (const MediaRow& row : data.media)
        media.push_back({row.diskId, row.lastSequence, row.cabinet});
    Json& sequence = package["executeSequence"] = Json::array();
    for (const SequenceRow& row : data.executeSequence)
        sequence.push_back({row.action, row.condition, row.sequence});
    Json& actions = package["customActions"] = Json::object();
    for (const auto& [action, row] : data.customActions)
        actions[action] = {row.type, row.source, row.target};
    package["createFolders"] = data.createFolders;
    return Dump({{"result", ResultName(ReadResult::Ok)}, {"package", package}});
}

std::string RefusalReply(ReadResult result, const std::string& error)
{
    return Dump({{"result", ResultName(result)}, {"error", error}});
}

std::string ExtractionReply(bool extracted, const std::string& error)
{
    return Dump({{"result", extracted ? "ok" : "failed"}, {"error", error}});
}

ReadResult ReadPackageReply(const std::string& reply, PackageData& data, std::string& error)
{
    try {
        const Json json = Json::parse(reply);
        const std::string result = json.at("result").get<std::string>();
        if (result != ResultName(ReadResult::Ok)) {
            error = json.at("error").get<std::string>();
            return result == ResultName(ReadResult::CannotOpen) ? ReadResult::CannotOpen : ReadResult::Invalid;
        }
        const Json& package = json.at("package");
        PackageData read;
        read.platform = package.at("platform").get<std::string>();
        read.packageCode = package.at("packageCode").get<std::string>();
        read.properties = package.at("properties").get<std::map<std::string, std::string>>();
        for (const auto& [id, row] : package.at("directories").items())
            read.directories[id] = {row.at(0).get<std::string>(), row.at(1).get<std::string>()};
        for (const Json& row : package.at("components"))
            read.components.push_back({row.at(0).get<std::string>(), row.at(1).get<std::string>(), row.at(2).get<int>(),
                                       row.at(3).get<std::string>()});
        for (const Json& row : package.at("files"))
            read.files.push_back({row.at(0).get<std::string>(), row.at(1).get<std::string>(),
                                  row.at(2).get<std::string>(), row.at(3).get<int>()});
        for (const Json& row : package.at("registry"))
            read.registry.push_back({row.at(0).get<std::string>(), row.at(1).get<int>(), row.at(2).get<std::string>(),
                                     NullableOf(row.at(3)), NullableOf(row.at(4)), row.at(5).get<std::string>()});
        for (const Json& row : package.at("media"))
            read.media.push_back({row.at(0).get<int>(), row.at(1).get<int>(), row.at(2).get<std::string>()});
        for (const Json& row : package.at("executeSequence"))
            read.executeSequence.push_back(
                {row.at(0).get<std::string>(), row.at(1).get<std::string>(), row.at(2).get<int>()});
        for (const auto& [action, row] : package.at("customActions").items())
            read.customActions[action] = {row.at(0).get<int>(), row.at(1).get<std::string>(),
                                          row.at(2).get<std::string>()};
        read.createFolders = package.at("createFolders").get<std::vector<std::pair<std::string, std::string>>>();
        data = std::move(read);
        return ReadResult::Ok;
    } catch (const Json::exception& failure) {
        error = std::string("the package reader's answer is unreadable: ") + failure.what();
        return ReadResult::Invalid;
    }
}

bool ReadExtractionReply(const std::string& reply, std::string& error)
{
    try {
        const Json json = Json::parse(reply);
        if (json.at("result").get<std::string>() == "ok")
            return true;
        error = json.at("error").get<std::string>();
    } catch (const Json::exception& failure) {
        error = std::string("the package reader's answer is unreadable: ") + failure.what();
    }
    return false;
}

} // namespace WinShim::Msi
