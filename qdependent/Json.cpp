#include "qdependent/Json.h"

#include "core/Log.h"
#include "core/TextEncoding.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace Veridock::QDependent::Json {

namespace {

std::string GetString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().toStdString() : std::string();
}

std::vector<std::string> GetStringArray(const QJsonObject& object, const char* key)
{
    std::vector<std::string> texts;
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isArray())
        return texts;
    for (const QJsonValue element : value.toArray()) {
        if (element.isString())
            texts.push_back(element.toString().toStdString());
    }
    return texts;
}

std::string GetJoinedString(const QJsonObject& object, const char* key)
{
    std::string joined;
    for (const std::string& text : GetStringArray(object, key)) {
        if (!joined.empty())
            joined += ' ';
        joined += text;
    }
    return joined;
}

bool GetBool(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

QJsonObject GetObject(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toObject();
}

// False when the file cannot be opened or read to its end. A read can fail after a successful open
// (a folder opens but does not read), and the stream then throws; both count as unreadable.
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes)
{
    try {
        std::ifstream stream(file, std::ios::in | std::ios::binary);
        if (!stream.is_open())
            return false;
        bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        return !stream.bad();
    } catch (const std::exception&) {
        return false;
    }
}

// The array under key; any other value gives an empty one.
QJsonArray GetArray(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toArray();
}

void ReadPackages(const QJsonObject& document, Core::Configuration& configuration, const PackageMaker& makePackage)
{
    for (const QJsonValue element : GetArray(document, "installationPackages")) {
        if (!element.isObject())
            continue;
        std::shared_ptr<Core::Package> package = CreatePkg(element.toObject(), makePackage);
        if (!package)
            break;
        configuration.AddPackage(package);
    }
}

void ReadWebBrowsers(const QJsonObject& document, Core::Configuration& configuration, const PackageMaker& makePackage)
{
    std::vector<Core::WebBrowserEntry> entries;
    for (const QJsonValue element : GetArray(document, "webBrowsers")) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        const std::string name = GetString(object, "name");
        const int type = Core::WebBrowserTypeFromName(name);
        if (type == -1)
            continue;
        Core::WebBrowserEntry entry;
        entry.type = static_cast<Core::WebBrowserType>(type);
        entry.name = name;
        entry.minimumRequiredVersion = GetString(object, "minimumRequiredVersion");
        entry.directDownloadUrl = GetString(object, "directDownloadUrl");
        entry.mandatoryDelivery = GetBool(object, "mandatoryDelivery");
        if (object.contains(QLatin1String("installPackage")))
            entry.installPackage = CreatePkg(GetObject(object, "installPackage"), makePackage);
        entries.push_back(std::move(entry));
    }
    configuration.setWebBrowsers(std::move(entries));
}

// Each entry is the certificate's URL, or an object with "url" and the "sha256" of the file.
void ReadRootCerts(const QJsonObject& document, Core::Configuration& configuration)
{
    std::vector<std::string> urls;
    std::map<std::string, std::string> pins;
    for (const QJsonValue element : GetArray(document, "machineRootCertsToAdd")) {
        if (element.isString()) {
            urls.push_back(element.toString().toStdString());
            continue;
        }
        const QJsonObject entry = element.toObject();
        const std::string url = GetString(entry, "url");
        if (url.empty())
            continue;
        urls.push_back(url);
        if (std::string sha256 = GetString(entry, "sha256"); !sha256.empty())
            pins[url] = std::move(sha256);
    }
    configuration.setMachineRootCertsToAdd(std::move(urls));
    configuration.setRootCertPins(std::move(pins));
}

const char* const CreateCfgContext = "Veridock::QDependent::Json::CreateCfg";

std::unique_ptr<Core::Configuration> ParseCfg(const std::string& bytes, const std::string& quoted,
                                              const std::string& stage, const PackageMaker& makePackage)
{
    const char* const context = CreateCfgContext;
    // The text ends at the first NUL byte, as a C string would.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(bytes.c_str()));
    if (document.isNull() || !document.isObject()) {
        Core::Log(std::string(context) + ": bad json content in " + quoted, Core::LogLevel::Error, true);
        Core::LogStage(stage, Core::StageUnsuccessful, true);
        return nullptr;
    }

    const QJsonObject root = document.object();
    auto configuration = std::make_unique<Core::Configuration>();
    configuration->setBrowserCheckUrl(GetString(root, "browserCheckUrl"));
    configuration->setBrowserCheckSignUrl(GetString(root, "browserCheckSignUrl"));
    configuration->setManuallyConfigurationUrl(GetString(root, "manuallyConfigurationUrl"));
    ReadPackages(root, *configuration, makePackage);
    ReadWebBrowsers(root, *configuration, makePackage);
    ReadRootCerts(root, *configuration);
    configuration->setCertsIssuerFilter(GetString(root, "certsIssuerFilter"));
    Core::LogStage(stage, Core::StageSuccessful, true);
    return configuration;
}

} // namespace

std::unique_ptr<Core::Package> CreatePkg(const QJsonObject& object, const PackageMaker& makePackage)
{
    std::unique_ptr<Core::Package> package = makePackage ? makePackage() : nullptr;
    if (!package) {
        Core::LogFailure("Veridock::QDependent::Json::CreatePkg", "no realization of Package");
        return nullptr;
    }
    Core::Package::Params params;
    package->setMandatoryDelivery(GetBool(object, "mandatoryDelivery"));
    package->setStartIfExists(GetBool(object, "startIfExists"));
    package->setPackageTag(GetString(object, "packageTag"));
    package->setDisplayName(GetString(object, "displayName"));
    package->setDisplayNameEn(GetString(object, "displayNameEn"));
    package->setGuiName(GetString(object, "guiName"));
    package->setVersion(GetString(object, "version"));
    package->setMinimumRequiredVersion(GetString(object, "minimumRequiredVersion"));
    package->setMaximumRequiredVersionOS(GetString(object, "maximumRequiredVersionOS"));
    if (package->guiName().empty())
        package->setGuiName(!package->displayName().empty() ? package->displayName() : package->displayNameEn());

    if (GetString(object, "downloadType") == "http request") {
        const QJsonObject request = GetObject(object, "httpRequest");
        params.emplace("httpMethod", GetString(request, "method"));
        params.emplace("httpUrl", GetString(request, "url"));
    }

    package->setDirectUrl(GetString(object, "directUrl"));
    package->setInstallerName(GetString(object, "installerName"));
    package->setInstallerFlags(GetString(object, "installerFlags"));
    package->setInstallerSha256(GetString(object, "sha256"));
    // Straight from the JSON text to wide characters: the document is Unicode, whatever the
    // system's code page is.
    const QJsonValue checkPath = object.value(QLatin1String("existingCheckPath"));
    package->setExistingCheckPath(checkPath.isString() ? checkPath.toString().toStdWString() : std::wstring());

    const QJsonObject additionally = GetObject(object, "additionally");
    if (std::string productName = GetString(additionally, "productName"); !productName.empty())
        params.emplace("productName", std::move(productName));
    if (std::string sites = GetJoinedString(additionally, "trustedSites"); !sites.empty())
        params.emplace("trustedSites", std::move(sites));
    if (std::string domains = GetJoinedString(additionally, "trustedDomains"); !domains.empty())
        params.emplace("trustedDomains", std::move(domains));
    package->setExtraParams(std::move(params));
    return package;
}

std::unique_ptr<Core::Configuration> CreateCfg(const std::wstring& path, const PackageMaker& makePackage)
{
    const char* const context = CreateCfgContext;
    const std::filesystem::path file = Core::WideToPath(path);
    const std::string quoted = "\"" + Core::PathToUtf8(file) + "\"";
    const std::string stage = std::string(context) + ": " + quoted;
    Core::LogStage(stage, Core::StageStart, true);

    std::string bytes;
    if (!ReadWholeFile(file, bytes)) {
        Core::Log(std::string(context) + ": unable to open " + quoted, Core::LogLevel::Error, true);
        Core::LogStage(stage, Core::StageUnsuccessful, true);
        return nullptr;
    }
    return ParseCfg(bytes, quoted, stage, makePackage);
}

std::unique_ptr<Core::Configuration> CreateCfgFromBytes(const std::string& bytes, const std::wstring& path,
                                                        const PackageMaker& makePackage)
{
    const std::string quoted = "\"" + Core::PathToUtf8(Core::WideToPath(path)) + "\"";
    const std::string stage = std::string(CreateCfgContext) + ": " + quoted;
    Core::LogStage(stage, Core::StageStart, true);
    return ParseCfg(bytes, quoted, stage, makePackage);
}

} // namespace Veridock::QDependent::Json
