#pragma once

#include "Faults.h"

#include <httplib.h>

#include <string>

namespace Veridock::DevServer {

// GET /api/resources/download/tavrel-installer-config answers the configuration file given at
// start, read anew for each request, with every "@BASE_URL@" replaced by the server's own base
// URL so that the document's links point back here. Without a file it answers 404.
// The same path with ".sig" appended answers the file's detached signature, FILE.sig, when there is
// one (veridock-sign-config writes it); a signed file is then answered unchanged.
class ConfigEndpoint
{
public:
    static constexpr const char* Path = "/api/resources/download/tavrel-installer-config";
    static constexpr const char* Placeholder = "@BASE_URL@";
    static constexpr const char* SignatureSuffix = ".sig";

    ConfigEndpoint(std::string file, Faults& faults) : file_(std::move(file)), faults_(faults) {}
    void Register(httplib::Server& server);
    // Set once the port is known, before the server listens.
    void SetBaseUrl(std::string baseUrl) { baseUrl_ = std::move(baseUrl); }

private:
    std::string file_;
    Faults& faults_;
    std::string baseUrl_;
};

} // namespace Veridock::DevServer
