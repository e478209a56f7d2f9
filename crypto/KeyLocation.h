#pragma once

#include <string>

namespace Veridock::Crypto {

// Where a private key lives, taken apart from its container name: a key on a smart card is named
// "\\.\<reader>\<container>"; any other name is a container of the machine, without a reader.
struct KeyLocation
{
    std::string reader;
    std::string container;
};

KeyLocation KeyLocationOf(const std::string& containerName);

} // namespace Veridock::Crypto
