#include "OpenSslLibrary.h"

#include <openssl/crypto.h>
#include <openssl/provider.h>

namespace WinShim {

OSSL_LIB_CTX* OpenSslLibrary()
{
    static OSSL_LIB_CTX* library = [] {
        OSSL_LIB_CTX* created = OSSL_LIB_CTX_new();
        OSSL_PROVIDER_load(created, "default");
        OSSL_PROVIDER_try_load(created, "gostprov", 1);
        return created;
    }();
    return library;
}

} // namespace WinShim
