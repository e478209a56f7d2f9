#pragma once
// The little DER reading CryptoAPI does itself before OpenSSL sees a certificate: it classifies bad
// input the way CertCreateCertificateContext reports it, and it keeps serial numbers with
// redundant leading zero bytes, which Windows accepts and OpenSSL refuses.

#include <windows.h>

#include <cstddef>
#include <vector>

namespace WinShim {

struct Tlv
{
    size_t header = 0;
    size_t length = 0; // content length
};

// One tag-length header at data; false when it is cut short or malformed.
bool ReadTlv(const BYTE* data, size_t size, Tlv& tlv, bool& truncated);

// The status Windows sets for bytes that are not a DER certificate: CRYPT_E_ASN1_BADTAG,
// CRYPT_E_ASN1_EOD or CRYPT_E_ASN1_CORRUPT; ERROR_SUCCESS when the outer frame is sound.
DWORD ClassifyCertificate(const BYTE* data, size_t size, size_t& used);

// Offset and length of the serial number's content inside a certificate; false if not found.
bool FindSerial(const std::vector<BYTE>& der, size_t& offset, size_t& length);

// The certificate with its serial number's redundant leading zero bytes dropped and the lengths
// around it fixed, for OpenSSL's strict decoder; the input itself when nothing needs dropping.
std::vector<BYTE> WithMinimalSerial(const std::vector<BYTE>& der);

} // namespace WinShim
