// libFuzzer target: any bytes as an encoded certificate given to CertCreateCertificateContext, and
// what the program reads of a certificate it took.
#include <wincrypt.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PCCERT_CONTEXT context =
        CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, data, static_cast<DWORD>(size));
    if (!context) {
        if (GetLastError() == 0)
            std::abort(); // a refusal always says why
        return 0;
    }
    // The context keeps the certificate's bytes: the encoding it read, bytes after it left out.
    if (context->cbCertEncoded == 0 || context->cbCertEncoded > size ||
        std::memcmp(context->pbCertEncoded, data, context->cbCertEncoded) != 0)
        std::abort();
    for (DWORD type = CERT_NAME_EMAIL_TYPE; type <= CERT_NAME_FRIENDLY_DISPLAY_TYPE; ++type) {
        for (DWORD flags : {DWORD{0}, DWORD{CERT_NAME_ISSUER_FLAG}}) {
            char name[512];
            const DWORD needed = CertGetNameStringA(context, type, flags, nullptr, nullptr, 0);
            const DWORD written = CertGetNameStringA(context, type, flags, nullptr, name, sizeof name);
            if (needed == 0 || written == 0 || written > sizeof name || name[written - 1] != '\0')
                std::abort(); // at least the closing NUL, always within the buffer
        }
    }
    BYTE hash[20];
    DWORD length = sizeof hash;
    if (!CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, hash, &length) || length != sizeof hash)
        std::abort();
    PCCERT_CONTEXT copy = CertDuplicateCertificateContext(context);
    CertFreeCertificateContext(context);
    CertFreeCertificateContext(copy);
    return 0;
}
