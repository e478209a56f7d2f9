#include "crypto/KeyLocation.h"

namespace Veridock::Crypto {

KeyLocation KeyLocationOf(const std::string& containerName)
{
    static const std::string readerPrefix = "\\\\.\\";
    if (containerName.compare(0, readerPrefix.size(), readerPrefix) != 0)
        return {std::string(), containerName};
    const std::string rest = containerName.substr(readerPrefix.size());
    const size_t slash = rest.find('\\');
    // A reader without a container is what a provider opens to reach the card's default key.
    if (slash == std::string::npos)
        return {rest, std::string()};
    return {rest.substr(0, slash), rest.substr(slash + 1)};
}

} // namespace Veridock::Crypto
