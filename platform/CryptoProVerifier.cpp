// The Windows side of the CSP check: the vendor's root certificate, the tool written from the
// resources, and one hidden run of the tool whose first output line is the hash.
#include "platform/CryptoProDownloader.h"

#include "platform/CspHashTool.h"
#include "platform/SystemError.h"

#include "core/GlobalSettings.h"
#include "core/Log.h"

#include <QFile>

#include <windows.h>
// wincrypt.h builds on the types of windows.h.
#include <wincrypt.h>

#include <fstream>

namespace Veridock::Platform {

namespace {

constexpr const char* kSetupCertContext = "Veridock::Platform::CryptoProDownloader::SetupCSPCert";
constexpr const char* kDropContext = "Veridock::Platform::CryptoProDownloader::DropVerifyBin";

} // namespace

void CryptoProDownloader::SetupCSPCert()
{
    QFile resource(QStringLiteral(":/certs/cryptopro.cer"));
    if (!resource.open(QIODevice::ReadOnly)) {
        Core::LogFailure(kSetupCertContext, "unable import cert from resources");
        return;
    }
    const QByteArray encoded = resource.readAll();
    if (encoded.isEmpty()) {
        Core::LogFailure(kSetupCertContext, "empty cert");
        return;
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    if (!store) {
        Core::LogSystemError(kSetupCertContext, SystemError(static_cast<long>(GetLastError())));
        return;
    }
    const BOOL added = CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, reinterpret_cast<const BYTE*>(encoded.constData()),
        static_cast<DWORD>(encoded.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    const DWORD error = GetLastError();
    CertCloseStore(store, 0);
    if (added)
        Core::Log(std::string(kSetupCertContext) + " success", Core::LogLevel::Trace, true);
    else
        Core::LogSystemError(kSetupCertContext, SystemError(static_cast<long>(error)));
}

bool CryptoProDownloader::DropVerifyBin()
{
    QFile resource(QStringLiteral(":/bin/cpverify.exe"));
    if (!resource.open(QIODevice::ReadOnly)) {
        Core::LogFailure(kDropContext, "unable to import cpverify.exe");
        return false;
    }
    if (Core::GlobalSettings::Instance().downloadsFolder().empty()) {
        Core::LogFailure(kDropContext, "this run has no downloads folder");
        return false;
    }
    const std::filesystem::path path = VerifierPath();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        Core::LogFailure(kDropContext, "unable to open out file for writing");
        return false;
    }
    const QByteArray tool = resource.readAll();
    out.write(tool.constData(), tool.size());
    out.close();
    if (!out) {
        Core::LogFailure(kDropContext, "unable to write out file");
        return false;
    }
    // The tool must be runnable where files carry an execute bit; Windows ignores the bits.
    std::error_code ignored;
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add, ignored);
    return true;
}

std::string CryptoProDownloader::GetSetupPkgHash(const std::filesystem::path& file, const std::string& algorithm)
{
    return CspToolHash(VerifierPath(), file, algorithm);
}

} // namespace Veridock::Platform
