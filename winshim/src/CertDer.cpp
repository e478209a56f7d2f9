#include "CertDer.h"

#include <wincrypt.h>

namespace WinShim {

bool ReadTlv(const BYTE* data, size_t size, Tlv& tlv, bool& truncated)
{
    truncated = false;
    if (size < 2) {
        truncated = true;
        return false;
    }
    if ((data[0] & 0x1F) == 0x1F)
        return false; // multi-byte tags do not occur in certificates
    const BYTE first = data[1];
    if (first < 0x80) {
        tlv.header = 2;
        tlv.length = first;
    } else {
        const size_t count = first & 0x7F;
        if (count == 0 || count > sizeof(size_t))
            return false;
        if (size < 2 + count) {
            truncated = true;
            return false;
        }
        size_t length = 0;
        for (size_t i = 0; i < count; ++i)
            length = (length << 8) | data[2 + i];
        tlv.header = 2 + count;
        tlv.length = length;
    }
    if (tlv.length > size - tlv.header) {
        truncated = true;
        return false;
    }
    return true;
}

DWORD ClassifyCertificate(const BYTE* data, size_t size, size_t& used)
{
    if (size == 0)
        return static_cast<DWORD>(CRYPT_E_ASN1_EOD);
    if (data[0] != 0x30)
        return static_cast<DWORD>(CRYPT_E_ASN1_BADTAG);
    Tlv tlv;
    bool truncated = false;
    if (!ReadTlv(data, size, tlv, truncated))
        return static_cast<DWORD>(truncated ? CRYPT_E_ASN1_EOD : CRYPT_E_ASN1_CORRUPT);
    used = tlv.header + tlv.length;
    return ERROR_SUCCESS;
}

namespace {

// Walks certificate -> tbsCertificate -> [0] version (optional) -> serial INTEGER, each element
// read within the bounds of the one that holds it.
bool Locate(const std::vector<BYTE>& der, Tlv& outer, Tlv& tbs, size_t& tbsAt, Tlv& serial, size_t& serialAt)
{
    bool truncated = false;
    if (der.empty() || der[0] != 0x30 || !ReadTlv(der.data(), der.size(), outer, truncated))
        return false;
    const size_t outerEnd = outer.header + outer.length;
    tbsAt = outer.header;
    if (tbsAt >= outerEnd || der[tbsAt] != 0x30 || !ReadTlv(&der[tbsAt], outerEnd - tbsAt, tbs, truncated))
        return false;
    const size_t tbsEnd = tbsAt + tbs.header + tbs.length;
    size_t at = tbsAt + tbs.header;
    Tlv field;
    if (at < tbsEnd && der[at] == 0xA0) {
        if (!ReadTlv(&der[at], tbsEnd - at, field, truncated))
            return false;
        at += field.header + field.length;
    }
    if (at >= tbsEnd || der[at] != 0x02 || !ReadTlv(&der[at], tbsEnd - at, serial, truncated))
        return false;
    serialAt = at;
    return true;
}

void AppendLength(std::vector<BYTE>& out, size_t length)
{
    if (length < 0x80) {
        out.push_back(static_cast<BYTE>(length));
        return;
    }
    std::vector<BYTE> digits;
    for (size_t rest = length; rest; rest >>= 8)
        digits.insert(digits.begin(), static_cast<BYTE>(rest & 0xFF));
    out.push_back(static_cast<BYTE>(0x80 | digits.size()));
    out.insert(out.end(), digits.begin(), digits.end());
}

} // namespace

bool FindSerial(const std::vector<BYTE>& der, size_t& offset, size_t& length)
{
    Tlv outer, tbs, serial;
    size_t tbsAt = 0, serialAt = 0;
    if (!Locate(der, outer, tbs, tbsAt, serial, serialAt))
        return false;
    offset = serialAt + serial.header;
    length = serial.length;
    return true;
}

std::vector<BYTE> WithMinimalSerial(const std::vector<BYTE>& der)
{
    Tlv outer, tbs, serial;
    size_t tbsAt = 0, serialAt = 0;
    if (!Locate(der, outer, tbs, tbsAt, serial, serialAt))
        return der;
    const size_t content = serialAt + serial.header;
    size_t drop = 0;
    while (drop + 1 < serial.length && der[content + drop] == 0 && !(der[content + drop + 1] & 0x80))
        ++drop;
    if (drop == 0)
        return der;

    std::vector<BYTE> serialTlv{0x02};
    AppendLength(serialTlv, serial.length - drop);
    serialTlv.insert(serialTlv.end(), der.begin() + static_cast<long>(content + drop),
                     der.begin() + static_cast<long>(content + serial.length));

    std::vector<BYTE> tbsContent(der.begin() + static_cast<long>(tbsAt + tbs.header), der.begin() + static_cast<long>(serialAt));
    tbsContent.insert(tbsContent.end(), serialTlv.begin(), serialTlv.end());
    tbsContent.insert(tbsContent.end(), der.begin() + static_cast<long>(content + serial.length),
                      der.begin() + static_cast<long>(tbsAt + tbs.header + tbs.length));

    std::vector<BYTE> outerContent{0x30};
    AppendLength(outerContent, tbsContent.size());
    outerContent.insert(outerContent.end(), tbsContent.begin(), tbsContent.end());
    outerContent.insert(outerContent.end(), der.begin() + static_cast<long>(tbsAt + tbs.header + tbs.length),
                        der.begin() + static_cast<long>(outer.header + outer.length));

    std::vector<BYTE> result{0x30};
    AppendLength(result, outerContent.size());
    result.insert(result.end(), outerContent.begin(), outerContent.end());
    return result;
}

} // namespace WinShim
