#pragma once

#include <string>
#include <vector>

namespace Veridock::DevServer {

struct Options
{
    int port = 0;         // 0: any free port
    std::string listen = "127.0.0.1"; // loopback, or an address of a private network namespace
    std::string caOut;    // where the CA certificate is written (PEM)
    std::string certFile; // with keyFile: serve this identity instead of a fresh one
    std::string keyFile;
    std::string caFile;
    std::string configFile;             // answered at the configuration path, placeholder replaced
    std::string filesFolder;            // answered under /files/
    std::vector<std::string> hostNames; // also named by the certificate; the configuration's addresses use the first
    size_t maxBody = 1024 * 1024;       // larger request bodies are answered 413, never read whole
    bool help = false;
};

// Throws std::invalid_argument on an unknown option or a missing value.
Options ParseOptions(int argc, char** argv);
const char* Usage();

} // namespace Veridock::DevServer
