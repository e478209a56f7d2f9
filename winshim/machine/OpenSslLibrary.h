#pragma once

#include <openssl/types.h>

namespace WinShim {

// The OpenSSL library context that the machine's keys and certificates are made and read in:
// the default provider, and the GOST provider where it is installed.
OSSL_LIB_CTX* OpenSslLibrary();

} // namespace WinShim
