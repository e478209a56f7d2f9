// The verifier against Debian's rhash on the same files, and its refusals.
#include "TestMachine.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>

using namespace Veridock::Test;

namespace {

std::string Cpverify()
{
    return VERIDOCK_CPVERIFY_PATH;
}

// rhash prints lower-case hex and the file name; the vendor's form is upper case, and for GR3411
// the two digits of each byte swapped.
std::string RhashInVendorForm(const std::string& option, const std::string& file, bool swapHalfBytes)
{
    std::string out;
    EXPECT_EQ(RunTool({"/usr/bin/rhash", option, file}, &out), 0);
    std::string hex = out.substr(0, out.find(' '));
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
    if (swapHalfBytes) {
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            std::swap(hex[i], hex[i + 1]);
    }
    return hex;
}

std::string FirstLine(const std::string& out)
{
    return out.substr(0, out.find("\r\n"));
}

} // namespace

TEST(Cpverify, AgreesWithRhashOnEverySize)
{
    TempDir dir;
    std::mt19937 random(20181115);
    const size_t sizes[] = {0, 1, 31, 32, 33, 63, 64, 65, 3 * 1024 * 1024 + 17};
    struct Alg
    {
        const char* name;
        const char* rhashOption;
        std::vector<std::string> extra;
        bool swap;
    };
    const Alg algorithms[] = {
        {"GR3411_2012_256", "--gost12-256", {}, false},
        {"GR3411_2012_512", "--gost12-512", {}, false},
        {"GR3411", "--gost94-cryptopro", {}, true},
        {"GR3411", "--gost94-cryptopro", {"-inverted_halfbytes", "0"}, false},
        {"GR3411_2012_256", "--gost12-256", {"-inverted_halfbytes", "1"}, true},
    };
    for (const size_t size : sizes) {
        const std::string file = (dir / ("data " + std::to_string(size) + ".bin")).string();
        {
            std::string bytes(size, '\0');
            std::generate(bytes.begin(), bytes.end(), [&random] { return static_cast<char>(random()); });
            std::ofstream(file, std::ios::binary) << bytes;
        }
        for (const Alg& alg : algorithms) {
            std::vector<std::string> argv{Cpverify(), "-mk", "-alg", alg.name};
            argv.insert(argv.end(), alg.extra.begin(), alg.extra.end());
            argv.push_back(file);
            std::string out;
            ASSERT_EQ(RunTool(argv, &out), 0) << alg.name << " " << size;
            EXPECT_EQ(out.substr(out.size() - 2), "\r\n") << "the line ends as on Windows";
            EXPECT_EQ(FirstLine(out), RhashInVendorForm(alg.rhashOption, file, alg.swap))
                << alg.name << (alg.extra.empty() ? "" : " " + alg.extra[1]) << " of " << size << " bytes";
        }
    }
}

TEST(Cpverify, KnownVendorText)
{
    TempDir dir;
    const std::string file = (dir / "line.txt").string();
    std::ofstream(file, std::ios::binary) << "1234567890\r\n";
    std::string out;
    ASSERT_EQ(RunTool({Cpverify(), "-mk", "-alg", "GR3411_2012_256", file}, &out), 0);
    EXPECT_EQ(out, "6AB21D9E1B3E18EA44A57F9F03658BFEA96167BA03EB978B1A553EC4C85BE367\r\n");
}

TEST(Cpverify, RefusesBadArgumentsAndUnreadableFiles)
{
    TempDir dir;
    const std::string file = (dir / "f.bin").string();
    std::ofstream(file, std::ios::binary) << "x";
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-mk"},
        {"-alg", "GR3411", file},
        {"-mk", "-alg", "SHA256", file},
        {"-mk", "-alg"},
        {"-mk", "-inverted_halfbytes", "2", file},
        {"-mk", "-bogus", file},
        {"-mk", file, file},
        {"-mk", "-alg", "GR3411", (dir / "missing.bin").string()},
        {"-mk", "-alg", "GR3411", dir.path().string()},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv{Cpverify()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out, errors;
        const int status = RunTool(argv, &out, &errors);
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        EXPECT_NE(status, 0) << shown;
        EXPECT_TRUE(out.empty()) << shown << "no hash line for a refusal";
        EXPECT_NE(errors.find("usage: cpverify -mk"), std::string::npos) << shown;
    }
}
