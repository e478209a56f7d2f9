#include "TrustedFileServer.h"

#include "PlatformCase.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifndef _WIN32
#include "support/DevServerProcess.h"
#endif

namespace Veridock::Test {

namespace {

std::string PortOf(const std::string& baseUrl)
{
    const size_t colon = baseUrl.rfind(':');
    if (colon == std::string::npos || colon + 1 == baseUrl.size())
        throw std::runtime_error("no port in the devserver's address " + baseUrl);
    return baseUrl.substr(colon + 1);
}

#ifdef _WIN32
// tests/wine/run starts the devserver on the Linux side and names it in these variables.
std::string Required(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string(name) + " is not set: tests/wine/run starts the devserver");
    return value;
}

std::vector<unsigned char> ReadBytes(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}
#endif

} // namespace

#ifdef _WIN32
struct TrustedFileServer::Running
{
    StoreEntry authority{CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root", ReadBytes(Required("VERIDOCK_DEVSERVER_CA_DER"))};
};

TrustedFileServer::TrustedFileServer()
    : running_(std::make_unique<Running>()), port_(PortOf(Required("VERIDOCK_DEVSERVER_URL"))),
      files_(Required("VERIDOCK_DEVSERVER_FILES"))
{
    running_->authority.Add();
}
#else
struct TrustedFileServer::Running
{
    TempDir files;
    DevServerProcess server{{"--files", files.path().string()}};
};

TrustedFileServer::TrustedFileServer()
    : running_(std::make_unique<Running>()), port_(PortOf(running_->server.baseUrl())),
      files_(running_->files.path())
{
    setenv("VERIDOCK_CA_FILE", running_->server.caFile().c_str(), 1);
}
#endif

TrustedFileServer::~TrustedFileServer() = default;

std::string TrustedFileServer::Url(const std::string& name, const std::string& host) const
{
    return "https://" + host + ":" + port_ + "/files/" + name;
}

std::string TrustedFileServer::RedirectUrl(const std::string& to) const
{
    std::string encoded;
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : to) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return "https://localhost:" + port_ + "/redirect?to=" + encoded;
}

void TrustedFileServer::Serve(const std::string& name, const std::string& bytes) const
{
    std::ofstream(files_ / name, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace Veridock::Test
