#include "crypto/Manager.h"

#include "core/DirectDownloader.h"
#include "core/FileDigest.h"
#include "core/Log.h"
#include "core/TextEncoding.h"
#include "crypto/SystemManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace Veridock::Crypto {

namespace {

using Core::ErrorCode;

const std::string Prefix = "Veridock::Crypto::Manager::";

void Trace(const std::string& text)
{
    Core::Log(text, Core::LogLevel::Trace, true);
}

void NoRealization(const std::string& ctx)
{
    Core::Log(ctx + ": no realization", Core::LogLevel::Error, true);
}

// The part of the URL after its last slash; the whole URL when it has none or ends with one.
std::string FileNameOf(const std::string& url)
{
    const size_t slash = url.rfind('/');
    if (slash == std::string::npos || slash + 1 == url.size())
        return url;
    return url.substr(slash + 1);
}

} // namespace

ErrorCode Manager::AddCertToStore(const Cert& cert, Core::StoreType type)
{
    const std::string ctx = Prefix + "AddCertToStore";
    // A personal certificate names its holder (and, with issuer and serial, identifies them): the
    // collector's copy of its records withholds those; roots are the authorities' and stay named.
    const bool personal = type == Core::StoreType::UserPersonal;
    const std::string withheld = "(withheld)";
    const auto quoted = [&](const std::string& value) { return personal ? withheld : "\"" + value + "\""; };
    const auto trace = [&](const std::string& local, const std::string& remote) {
        Core::LogWithRemoteText(local, remote, Core::LogLevel::Trace);
    };
    const std::string dates = ", dateValidFrom \"" + cert.dateValidFrom() + "\", dateValidTo \"" + cert.dateValidTo() +
                              "\", hasPrivateKey \"" + (cert.hasPrivateKey() ? "true" : "false") + "\"";
    trace(ctx + ": cert: name \"" + cert.name() + "\", issuer \"" + cert.issuer() + "\", serialNb \"" +
              cert.serialNb() + "\"" + dates,
          ctx + ": cert: name " + quoted(cert.name()) + ", issuer " + quoted(cert.issuer()) + ", serialNb " +
              quoted(cert.serialNb()) + dates);
    std::unique_ptr<SystemManager> system = Core::Services::Make(services.systemManager);
    if (!system) {
        NoRealization(ctx);
        return ErrorCode::NoRealization;
    }
    ErrorCode result = ErrorCode::UnknownError;
    try {
        const std::string opening = ctx + ": opening cert store \"" + Core::StoreTypeName(type) + "\"";
        Trace(opening);
        result = system->OpenStore(type);
        Trace(opening + ": " + Core::ErrorCodeName(result));
        if (result == ErrorCode::Success) {
            trace(ctx + ": adding \"" + cert.name() + "\"", ctx + ": adding " + quoted(cert.name()));
            system->AddCert(cert);
        }
    } catch (const std::system_error& error) {
        Core::LogSystemError(ctx.c_str(), error.code());
        result = ErrorCode::SystemError;
    }
    const std::string outcome = result == ErrorCode::Success ? "success" : "failed";
    trace(ctx + ": adding \"" + cert.name() + "\": " + outcome,
          ctx + ": adding " + quoted(cert.name()) + ": " + outcome);
    return result;
}

ErrorCode Manager::AddCertToStore(const std::string& url, Core::StoreType type, const std::string& sha256)
{
    const std::string ctx = Prefix + "AddCertToStore";
    std::unique_ptr<SystemManager> system = Core::Services::Make(services.systemManager);
    std::unique_ptr<Cert> cert = Core::Services::Make(services.cert);
    if (!system || !cert) {
        NoRealization(ctx);
        return ErrorCode::NoRealization;
    }
    const std::wstring downloaded = Core::DirectDownloader::DownloadFile(core, url, FileNameOf(url), {});
    if (downloaded.empty())
        return ErrorCode::DownloadError;

    const std::filesystem::path path = Core::WideToPath(downloaded);
    std::string shown = Core::PathToUtf8(path);
    std::replace(shown.begin(), shown.end(), '\\', '/');
    std::ifstream stream(path, std::ios::binary);
    std::vector<unsigned char> bytes;
    if (stream)
        bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    // The downloader has just written the file; one that cannot be read now is reported as the
    // system's failure, with the reason it gives.
    if (!stream || stream.bad()) {
        const int reason = errno ? errno : EIO;
        Core::Log(ctx + ": cannot read \"" + shown + "\": " + std::generic_category().message(reason),
                  Core::LogLevel::Error, true);
        return ErrorCode::SystemError;
    }
    // The bytes in hand are the ones checked and the ones stored; a mismatch fails as a failed
    // download does.
    if (!Core::MatchesSha256Pin(core.sha256, bytes.data(), bytes.size(), sha256, "root certificate " + url))
        return ErrorCode::DownloadError;
    try {
        const std::string opening = ctx + ": opening \"" + shown + "\"";
        Trace(opening);
        cert->LoadEncoded(bytes);
        Trace(opening + ": success");
    } catch (const std::system_error& error) {
        Core::LogSystemError(ctx.c_str(), error.code());
        return ErrorCode::SystemError;
    }
    return AddCertToStore(*cert, type);
}

Certs Manager::EnumCertsOfSysUserStore()
{
    const std::string ctx = Prefix + "EnumCertsOfSysUserStore";
    std::unique_ptr<SystemManager> system = Core::Services::Make(services.systemManager);
    if (!system) {
        NoRealization(ctx);
        return {};
    }
    Certs certs;
    try {
        Trace(ctx + ": opening certs store");
        const ErrorCode result = system->OpenStore(Core::StoreType::UserPersonal);
        Trace(ctx + ": opening certs store" + ": " + Core::ErrorCodeName(result));
        if (result == ErrorCode::Success) {
            Trace(ctx + ": enumrating certs");
            certs = system->EnumCerts();
        }
    } catch (const std::system_error& error) {
        Core::LogSystemError(ctx.c_str(), error.code());
    }
    Trace(ctx + ": total enumerated " + std::to_string(certs.size()) + " certs");
    return certs;
}

Certs Manager::EnumCertsOnSmartCards()
{
    const std::string ctx = Prefix + "EnumCertsOnSmartCards";
    std::unique_ptr<SystemManager> system = Core::Services::Make(services.systemManager);
    if (!system) {
        NoRealization(ctx);
        return {};
    }
    Certs certs;
    try {
        Trace(ctx + ": enumerating smartcards");
        const std::set<std::string> readers = system->EnumReaders();
        std::string line = ctx + ": enumerating smartcards" + ": " + std::to_string(readers.size());
        if (!readers.empty()) {
            line += ": ";
            bool first = true;
            for (const std::string& reader : readers) {
                line += (first ? "\"" : ", \"") + reader + "\"";
                first = false;
            }
        }
        Trace(line);
        for (const std::string& reader : readers) {
            const std::string opening = ctx + ": opening certs store of \"" + reader + "\"";
            Trace(opening);
            if (reader == "AKS ifdh 0" || reader == "AKS ifdh 1")
                continue;
            const ErrorCode result = system->OpenSmartCardStore(reader);
            Trace(opening + ": " + Core::ErrorCodeName(result));
            if (result == ErrorCode::Success) {
                Trace(ctx + ": enumrating certs of \"" + reader + "\"");
                const Certs found = system->EnumCerts();
                certs.insert(certs.end(), found.begin(), found.end());
            }
        }
    } catch (const std::system_error& error) {
        // The first failure ends the walk; what was gathered so far stays.
        Core::LogSystemError(ctx.c_str(), error.code());
    }
    Trace(ctx + ": total enumerated " + std::to_string(certs.size()) + " certs");
    return certs;
}

Core::Configuration::AddRootCert Manager::RootCertAdder() const
{
    return [core = core, crypto = services](const std::string& url, const std::string& sha256) {
        return Manager(core, crypto).AddCertToStore(url, Core::StoreType::MachineRoot, sha256) == ErrorCode::Success;
    };
}

Certs Manager::EnumCertsWithPrivateKey()
{
    const std::string ctx = Prefix + "EnumCertsWithPrivateKey";
    std::map<std::string, std::shared_ptr<Cert>> unique;
    for (const std::shared_ptr<Cert>& cert : EnumCertsOnSmartCards()) {
        if (cert->hasPrivateKey())
            unique.emplace(cert->serialNb(), cert);
    }
    for (const std::shared_ptr<Cert>& cert : EnumCertsOfSysUserStore()) {
        if (cert->hasPrivateKey())
            unique.emplace(cert->serialNb(), cert);
    }
    Trace(ctx + ": total enumerated " + std::to_string(unique.size()) + " unique certs");
    Certs certs;
    certs.reserve(8);
    for (const auto& entry : unique) {
        certs.push_back(entry.second);
        AddCertToStore(*entry.second, Core::StoreType::UserPersonal);
    }
    return certs;
}

} // namespace Veridock::Crypto
