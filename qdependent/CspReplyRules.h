#pragma once
// How the CSP download reads the vendor's reply, apart from the network.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Veridock::QDependent {

// The size a reply without a length is measured against: a distribution of the usual size.
constexpr int64_t UnknownCspSize = 10945024;

// The percentage for received bytes of total (negative: unknown), capped at 100; nothing for 0.
std::optional<int> CspProgressPercent(int64_t received, int64_t total);

// The DISTRIBUTION-NUMBER value read as std::stoi reads it; 0 with a WARN record when it holds no
// number or one outside 32 bits.
int32_t ReadDistributionNumber(const std::string& value);

// The header name in upper case, ASCII letters only.
std::string UpperAscii(std::string text);

// What the vendor's reply headers say of the distribution; empty texts and 0 where a header is
// missing.
struct CspReplyHeaders
{
    int32_t distributionNumber = 0;
    std::string gostHash;
    std::string distributionVersion;
};

// Reads DISTRIBUTION-NUMBER, GOST and VERSION from the reply's raw header pairs, names in any case;
// a later header of the same name wins.
CspReplyHeaders ReadCspReplyHeaders(const std::vector<std::pair<std::string, std::string>>& headers);

} // namespace Veridock::QDependent
