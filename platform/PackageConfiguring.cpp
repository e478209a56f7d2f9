#include "platform/Package.h"

#include "platform/RegKey.h"

#include "core/Log.h"
#include "core/TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Veridock::Platform {

namespace {

// The CSP's 32-bit settings, addressed explicitly so a 64-bit process reaches them too.
const char* const CspParametersKey = "SOFTWARE\\WOW6432Node\\Crypto Pro\\Cryptography\\CurrentVersion\\Parameters";
const char* const CadesPluginKey = "SOFTWARE\\Crypto Pro\\CAdESplugin";

// Pieces between single spaces; two spaces in a row give no empty site.
std::set<std::string> SplitSites(const std::string& text)
{
    std::set<std::string> sites;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find(' ', begin);
        if (end == std::string::npos)
            end = text.size();
        if (end > begin)
            sites.insert(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return sites;
}

// Why the plug-in must not be told to trust site, or empty when it may: only an https origin with a
// host (optionally below a "*." label), no path, and text the system's code page can carry, since
// the plug-in reads the list through it.
std::string SiteRefusal(const std::string& site)
{
    if (site.find('\0') != std::string::npos)
        return "contains a NUL character";
    const std::string scheme = "https://";
    if (site.size() < scheme.size() || !std::equal(scheme.begin(), scheme.end(), site.begin(), [](char a, char b) {
            return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
        }))
        return "is not an https origin";
    std::string host = site.substr(scheme.size());
    if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
        const std::string port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(port) == 0 || std::stoi(port) > 65535)
            return "has no valid port after \":\"";
        host.resize(colon);
    }
    if (host.rfind("*.", 0) == 0)
        host.erase(0, 2);
    if (host.empty() || host == "*")
        return "names no host";
    for (const unsigned char c : host) {
        if (c <= ' ' || c == 0x7F || std::strchr("/\\?#@*:[]%", c))
            return "is not an origin: it holds \"" + std::string(1, static_cast<char>(c)) + "\" in its host";
    }
    if (host.front() == '.' || host.back() == '.' || host.find("..") != std::string::npos)
        return "has an empty label in its host";
    if (Core::AnsiToUtf8(Core::Utf8ToAnsi(site)) != site)
        return "cannot be written in the system's code page";
    return {};
}

} // namespace

Core::Status Package::Configuring()
{
    using Configures = Core::PackageTraits::Configuration;
    const Configures configures = traits().configuration;
    if (configures == Configures::Nothing)
        return Core::Status::Success;

    const std::string stage = "Configuring: " + LogName() + "\"";
    Core::LogStage(stage, Core::StageStart, true);
    bool configured = Detection() == Core::Status::Success;
    if (configured && configures == Configures::CertStoreParams) {
        configured = CryptoProEnableCertStoreParam();
    } else if (configured) {
        const auto sites = extraParams().find("trustedSites");
        // A site refused still leaves the others written, and the step failed.
        std::set<std::string> accepted;
        bool allAccepted = true;
        for (const std::string& site :
             sites == extraParams().end() ? std::set<std::string>() : SplitSites(sites->second)) {
            if (const std::string refusal = SiteRefusal(site); !refusal.empty()) {
                std::string shown;
                for (const char c : site)
                    shown += c == '\0' ? std::string("\\0") : std::string(1, c);
                Core::Log("CryptoProPlugAddTrustedSites: refused \"" + shown + "\": " + refusal, Core::LogLevel::Error,
                          true);
                allAccepted = false;
                continue;
            }
            accepted.insert(Core::Utf8ToAnsi(site));
        }
        configured = CryptoProPlugAddTrustedSites(accepted) && allAccepted;
    }
    Core::LogStage(stage, configured ? Core::StageSuccessful : Core::StageUnsuccessful, true);
    return configured ? Core::Status::Success : Core::Status::ConfigureFailed;
}

bool Package::CryptoProEnableCertStoreParam()
{
    std::string record = std::string("CryptoProEnableCertStoreParam: \"HKEY_LOCAL_MACHINE\\") + CspParametersKey;
    RegKey key;
    // Opened, never created: without the CSP's own key the CSP is not really there.
    if (const std::error_code result = key.Open(HKEY_LOCAL_MACHINE, CspParametersKey, KEY_SET_VALUE)) {
        record += "\": Open";
        Core::LogSystemError(record.c_str(), result);
        return false;
    }
    record += "CertStoreParamsSupported\": ";
    const std::vector<BYTE> one{1, 0, 0, 0};
    if (const std::error_code result = key.SetValue("CertStoreParamsSupported", REG_DWORD, one)) {
        record += "SetValue";
        Core::LogSystemError(record.c_str(), result);
        return false;
    }
    Core::Log(record + "setted to 1", Core::LogLevel::Trace, true);
    return true;
}

bool Package::CryptoProPlugAddTrustedSites(const std::set<std::string>& sites)
{
    std::string record = std::string("CryptoProPlugAddTrustedSites: \"HKEY_CURRENT_USER\\") + CadesPluginKey;
    RegKey key;
    if (const std::error_code result = key.Create(HKEY_CURRENT_USER, CadesPluginKey)) {
        record += "\": Create";
        Core::LogSystemError(record.c_str(), result);
        return false;
    }
    // Sites the user or other software added stay; the list only grows.
    std::set<std::string> merged = sites;
    std::vector<std::string> stored;
    if (!key.GetMultiString("TrustedSites", stored))
        merged.insert(stored.begin(), stored.end());

    // The list is in the system's code page, as the plug-in reads it; records are UTF-8.
    const std::vector<std::string> list(merged.begin(), merged.end());
    std::string display;
    for (size_t i = 0; i < list.size(); ++i)
        display += (i ? " " : "") + Core::AnsiToUtf8(list[i]);
    record += "TrustedSites\": ";
    if (const std::error_code result = key.SetMultiString("TrustedSites", list)) {
        record += "SetMultiString \"" + display + "\"";
        Core::LogSystemError(record.c_str(), result);
        return false;
    }
    Core::Log(record + "setted to \"" + display + "\"", Core::LogLevel::Trace, true);
    return true;
}

} // namespace Veridock::Platform
