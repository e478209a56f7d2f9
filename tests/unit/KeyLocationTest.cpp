// Key container names taken apart into the reader and the container the sign-check step shows.
#include "crypto/KeyLocation.h"

#include <gtest/gtest.h>

using Veridock::Crypto::KeyLocationOf;

TEST(KeyLocation, ReaderAndContainerFromTheName)
{
    const struct
    {
        const char* name;
        const char* reader;
        const char* container;
    } cases[] = {
        {"\\\\.\\Virtual PCD 00 00\\3F2A", "Virtual PCD 00 00", "3F2A"},
        {"\\\\.\\Aktiv Rutoken ECP 0\\le-1c2d\\sub", "Aktiv Rutoken ECP 0", "le-1c2d\\sub"},
        {"\\\\.\\REGISTRY\\", "REGISTRY", ""},
        {"\\\\.\\HDIMAGE", "HDIMAGE", ""},
        {"le-7f1b0d2c-machine", "", "le-7f1b0d2c-machine"},
        {"\\\\?\\not a reader", "", "\\\\?\\not a reader"},
        {"\\.\\one backslash", "", "\\.\\one backslash"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto location = KeyLocationOf(c.name);
        EXPECT_EQ(location.reader, c.reader);
        EXPECT_EQ(location.container, c.container);
    }
}
