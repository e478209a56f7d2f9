#include "Options.h"

#include <arpa/inet.h>
#include <stdexcept>
#include <string>

namespace Veridock::DevServer {

const char* Usage()
{
    return "usage: veridock-devserver [--listen ADDRESS] [--port N] [--ca-out FILE] [--cert FILE --key FILE [--ca "
           "FILE]]\n"
           "                         [--config FILE] [--files FOLDER] [--host NAME] [--max-body BYTES] [--help]\n"
           "Serves HTTPS on 127.0.0.1 (or the --listen address) and prints its base URL when it is ready.\n"
           "  --listen ADDRESS  listen there instead: an IPv4 address in 127.0.0.0/8 or 10.0.0.0/8, the\n"
           "                    latter only inside a network namespace of its own (the link benchmark)\n"
           "  --port N          listen on port N (default: any free port)\n"
           "  --ca-out FILE     write the certificate authority of the server's identity (PEM)\n"
           "  --cert, --key     serve this identity instead of a fresh one; --ca names its authority\n"
           "  --config FILE     answer the configuration path with FILE, @BASE_URL@ replaced, and its\n"
           "                    path + \".sig\" with FILE.sig (then FILE goes out unchanged)\n"
           "  --files FOLDER    answer /files/... from FOLDER\n"
           "  --host NAME       another name of this host for the clients (one a proxy resolves, say):\n"
           "                    the fresh certificate names it, the configuration's addresses use the\n"
           "                    first; may be repeated\n"
           "  --max-body BYTES  answer 413 to larger request bodies (default 1048576)\n"
           "  --help            print this text and exit\n";
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument("missing value for " + name);
            return argv[++i];
        };
        if (name == "--port")
            options.port = std::stoi(value());
        else if (name == "--ca-out")
            options.caOut = value();
        else if (name == "--cert")
            options.certFile = value();
        else if (name == "--key")
            options.keyFile = value();
        else if (name == "--ca")
            options.caFile = value();
        else if (name == "--config")
            options.configFile = value();
        else if (name == "--files")
            options.filesFolder = value();
        else if (name == "--listen")
            options.listen = value();
        else if (name == "--host")
            options.hostNames.push_back(value());
        else if (name == "--max-body")
            options.maxBody = std::stoul(value());
        else if (name == "--help" || name == "-h")
            options.help = true;
        else
            throw std::invalid_argument("unknown option " + name);
    }
    // The names go into the certificate's alternative names: a letter outside a host name's
    // would let one add names of its own.
    for (const std::string& host : options.hostNames) {
        if (host.empty() || host.size() > 253 ||
            host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
                std::string::npos)
            throw std::invalid_argument("--host wants a host name, got \"" + host + "\"");
    }
    in_addr address{};
    if (inet_pton(AF_INET, options.listen.c_str(), &address) != 1 ||
        ((ntohl(address.s_addr) >> 24) != 127 && (ntohl(address.s_addr) >> 24) != 10))
        throw std::invalid_argument("--listen wants an IPv4 address in 127.0.0.0/8 or 10.0.0.0/8, got \"" +
                                    options.listen + "\"");
    if (options.certFile.empty() != options.keyFile.empty())
        throw std::invalid_argument("--cert and --key go together");
    return options;
}

} // namespace Veridock::DevServer
