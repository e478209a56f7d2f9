// The fingerprint rule on its own: column extraction from the WMI tool's output and the digits.
#include "platform/Fingerprint.h"

#include "core/Digest.h"
#include "platform/Digest.h"

#include <gtest/gtest.h>

namespace {

using Veridock::Platform::FingerprintOf;
using Veridock::Platform::WmicColumnValue;

TEST(Fingerprint, DigitsOfAbcFollowTheDigestRendering)
{
    EXPECT_EQ(FingerprintOf("abc"), "94315350617177124338252554801634035299");
}

TEST(Fingerprint, KeyedBySaltAsHmacSha256)
{
    // RFC 4231, test case 2: key "Jefe".
    Veridock::Core::Sha256Digest mac{};
    ASSERT_TRUE(
        Veridock::Core::HmacSha256(Veridock::Platform::CreateSha256, "Jefe", "what do ya want for nothing?", mac));
    EXPECT_EQ(Veridock::Core::DigestHex(mac), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // RFC 4231, test case 6: a key longer than the block is hashed first.
    ASSERT_TRUE(Veridock::Core::HmacSha256(Veridock::Platform::CreateSha256, std::string(131, '\xaa'),
                                           "Test Using Larger Than Block-Size Key - Hash Key First", mac));
    EXPECT_EQ(Veridock::Core::DigestHex(mac), "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    // The same machine, two deployments: unrelated fingerprints; no salt is the plain digest.
    const std::string machine = "UUID-1234 SERIAL-5678";
    EXPECT_NE(FingerprintOf(machine, "organisation A"), FingerprintOf(machine, "organisation B"));
    EXPECT_EQ(FingerprintOf(machine, "organisation A"), FingerprintOf(machine, "organisation A"));
    EXPECT_EQ(FingerprintOf("abc", ""), "94315350617177124338252554801634035299");
    EXPECT_EQ(FingerprintOf("", "organisation A"), "none");
}

TEST(Fingerprint, NothingGivesNone)
{
    EXPECT_EQ(FingerprintOf(""), "none");
}

TEST(Fingerprint, DigitsAlwaysFormFourPositiveGroups)
{
    // Every group is four hex characters read as a little-endian integer: 36 to 40 digits.
    for (const char* input : {"x", "4C4C4544-0042-3010-8052-B4C04F4B4E32BFEBFBFF000906EA", "\xD0\x9F"}) {
        const std::string digits = FingerprintOf(input);
        EXPECT_GE(digits.size(), 36u) << input;
        EXPECT_LE(digits.size(), 40u) << input;
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << input;
    }
}

struct ColumnCase
{
    const char* name;
    const char* output;
    const char* header;
    const char* value;
};

class WmicColumn : public testing::TestWithParam<ColumnCase>
{
};

TEST_P(WmicColumn, TakesTheTokensAfterTheHeader)
{
    EXPECT_EQ(WmicColumnValue(GetParam().output, GetParam().header), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WmicColumn,
    testing::Values(
        ColumnCase{"OneRow", "UUID                                  \r\r\n4C4C4544-0042-3010  \r\r\n\r\r\n", "UUID",
                   "4C4C4544-0042-3010"},
        ColumnCase{"TwoDisksInRowOrder", "SerialNumber  \r\r\nW2A1  \r\r\nZ9B2  \r\r\n\r\r\n", "SerialNumber",
                   "W2A1Z9B2"},
        ColumnCase{"HeaderThenEmptyRow", "SerialNumber  \r\r\n              \r\r\n\r\r\n", "SerialNumber", ""},
        ColumnCase{"HeaderMissing", "Node - HOST\r\nERROR:\r\nDescription = Invalid query\r\n", "UUID", ""},
        ColumnCase{"HeaderIsCaseSensitive", "processorid\r\nBFEBFBFF\r\n", "ProcessorId", ""},
        ColumnCase{"HeaderMustBeAWholeToken", "SerialNumbers\r\nX1\r\n", "SerialNumber", ""},
        ColumnCase{"LastTokenWithoutBlank", "ProcessorId\tBFEBFBFF000906EA", "ProcessorId", "BFEBFBFF000906EA"},
        ColumnCase{"ValueWithInnerBlanksRunsTogether", "SerialNumber\n  To Be Filled  \n", "SerialNumber",
                   "ToBeFilled"},
        ColumnCase{"AllBlankKinds", "\v\fUUID\v\fA\tB\rC", "UUID", "ABC"}, ColumnCase{"Empty", "", "UUID", ""}),
    [](const testing::TestParamInfo<ColumnCase>& info) { return info.param.name; });

} // namespace
