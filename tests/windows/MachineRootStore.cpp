// The machine's ROOT store of a Wine prefix, for the Windows product's run under Wine:
//   machine-root-store add FILE.der   trusts an authority (the loopback server's)
//   machine-root-store list           prints the SHA-1 and subject of each certificate, one a line
// It goes through the registry provider, as the product does: Wine keeps what is added to the
// system store provider in memory only.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

HCERTSTORE OpenMachineRoot()
{
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, X509_ASN_ENCODING, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE,
                         L"ROOT");
}

int Add(const char* file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (der.empty()) {
        std::fprintf(stderr, "machine-root-store: cannot read %s\n", file);
        return 1;
    }
    const HCERTSTORE store = OpenMachineRoot();
    if (!store) {
        std::fprintf(stderr, "machine-root-store: CertOpenStore failed: %lu\n", GetLastError());
        return 1;
    }
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                        static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                        nullptr);
    const DWORD error = GetLastError();
    CertCloseStore(store, 0);
    if (!added) {
        std::fprintf(stderr, "machine-root-store: CertAddEncodedCertificateToStore failed: %lu\n", error);
        return 1;
    }
    return 0;
}

int List()
{
    const HCERTSTORE store = OpenMachineRoot();
    if (!store) {
        std::fprintf(stderr, "machine-root-store: CertOpenStore failed: %lu\n", GetLastError());
        return 1;
    }
    PCCERT_CONTEXT cert = nullptr;
    while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
        BYTE hash[20] = {};
        DWORD size = sizeof hash;
        CertGetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, hash, &size);
        char subject[512] = {};
        CertNameToStrA(X509_ASN_ENCODING, &cert->pCertInfo->Subject, CERT_X500_NAME_STR, subject, sizeof subject);
        for (DWORD i = 0; i < size; ++i)
            std::printf("%02X", hash[i]);
        std::printf(" %s\n", subject);
    }
    CertCloseStore(store, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "add")
        return Add(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "list")
        return List();
    std::fprintf(stderr, "usage: machine-root-store add FILE.der | list\n");
    return 2;
}
