#pragma once
// The devserver serving a folder of files over TLS on loopback, its authority trusted the way the
// platform's downloader trusts one: on Windows in the machine's root store, put there through
// CryptoAPI for the program's run; on Linux through VERIDOCK_CA_FILE.

#include <filesystem>
#include <memory>
#include <string>

namespace Veridock::Test {

class TrustedFileServer
{
public:
    TrustedFileServer();
    ~TrustedFileServer();

    // https://<host>:<port>/files/<name>
    std::string Url(const std::string& name, const std::string& host = "localhost") const;
    // https://localhost:<port>/redirect?to=<to>: answered with a redirect to to.
    std::string RedirectUrl(const std::string& to) const;
    // Serves bytes under name from now on.
    void Serve(const std::string& name, const std::string& bytes) const;

private:
    struct Running;
    std::unique_ptr<Running> running_;
    std::string port_;
    std::filesystem::path files_;
};

} // namespace Veridock::Test
