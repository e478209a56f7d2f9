#include "platform/Package.h"

#include "platform/RegKey.h"

#include "core/Log.h"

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

} // namespace

Core::Status Package::Configuring()
{
    const Core::PackageTag tag = Core::PackageTagFromText(packageTag());
    if (tag != Core::PackageTag::CryptoProCSP && tag != Core::PackageTag::CryptoProCadesPlugin)
        return Core::Status::Success;

    const std::string stage = "Configuring: " + LogName() + "\"";
    Core::LogStage(stage, Core::StageStart, true);
    bool configured = Detection() == Core::Status::Success;
    if (configured && tag == Core::PackageTag::CryptoProCSP) {
        configured = CryptoProEnableCertStoreParam();
    } else if (configured) {
        const auto sites = extraParams().find("trustedSites");
        configured = CryptoProPlugAddTrustedSites(sites == extraParams().end() ? std::set<std::string>()
                                                                               : SplitSites(sites->second));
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

    const std::vector<std::string> list(merged.begin(), merged.end());
    std::string display;
    for (size_t i = 0; i < list.size(); ++i)
        display += (i ? " " : "") + list[i];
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
