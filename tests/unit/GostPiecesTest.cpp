// The hash of a text fed in uneven pieces is the hash of the whole: pieces that end inside a
// 32-byte block are carried over to the next one.
#include "GostHash.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using Veridock::Tools::GostAlgorithm;
using Veridock::Tools::GostHasher;
using Veridock::Tools::GostHashOfText;

TEST(GostPieces, UnevenPiecesHashLikeTheWhole)
{
    std::mt19937 random(34119);
    std::string data(1000, '\0');
    for (char& c : data)
        c = static_cast<char>(random());
    for (const GostAlgorithm algorithm : {GostAlgorithm::Gr3411, GostAlgorithm::Gr3411_2012_256}) {
        for (const size_t size : {size_t{0}, size_t{5}, size_t{32}, size_t{95}, size_t{1000}}) {
            const std::string whole = GostHashOfText(std::string_view(data).substr(0, size), algorithm, false);
            GostHasher hasher(algorithm);
            for (size_t at = 0, piece = 1; at < size; at += piece, piece = piece * 3 % 41 + 1)
                hasher.Write(data.data() + at, std::min(piece, size - at));
            EXPECT_EQ(hasher.Finish(false), whole) << static_cast<int>(algorithm) << " over " << size << " bytes";
        }
    }
}

TEST(GostPieces, KnownGost94Digests)
{
    // The CryptoPro parameter set's published digests, in the byte order the hash tools print.
    const struct
    {
        std::string text;
        const char* digest;
    } rows[] = {
        {"", "981E5F3CA30C841487830F84FB433E13AC1101569B9C13584AC483234CD656C0"},
        {"abc", "B285056DBF18D7392D7677369524DD14747459ED8143997E163B2986F92FD42C"},
        {"message digest", "BC6041DD2AA401EBFA6E9886734174FEBDB4729AA972D60F549AC39B29721BA0"},
        {std::string(128, 'U'), "1C4AC7614691BBF427FA2316216BE8F10D92EDFD37CD1027514C1008F649C4E8"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GostHashOfText(row.text, GostAlgorithm::Gr3411, false), row.digest) << row.text;
}
