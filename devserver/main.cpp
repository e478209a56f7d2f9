// A local stand-in for the servers around the application: HTTPS on loopback only.
#include "Certificates.h"
#include "ConfigEndpoint.h"
#include "Faults.h"
#include "FileServer.h"
#include "LogCollector.h"
#include "Options.h"
#include "VendorService.h"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <thread>

using namespace Veridock::DevServer;

namespace {

// How long a connection may take to start TLS. The handshake runs on one of the pool's threads,
// so connections that never start it would otherwise hold every thread for the full read time-out
// (5 s) each and stall everyone else; the time-out of reads is the handshake's in this library.
constexpr std::chrono::milliseconds HandshakeTimeout{1500};
// Threads that answer requests: enough that a few slow or idle peers leave room for the rest.
constexpr size_t Threads = 32;

void ConfigureConnections(httplib::SSLServer& server, const Options& options)
{
    server.set_read_timeout(HandshakeTimeout);
    server.new_task_queue = [] { return new httplib::ThreadPool(Threads); };
    // Bodies stay in memory until answered: a cap keeps one request from taking all of it.
    server.set_payload_max_length(options.maxBody);
    // Headers and body go out in separate writes; without this the body waits for a delayed ACK.
    server.set_tcp_nodelay(true);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    ServerIdentity identity;
    try {
        options = ParseOptions(argc, argv);
        if (options.help) {
            std::cout << Usage();
            return 0;
        }
        identity = options.certFile.empty() ? MakeServerIdentity(options.hostNames, options.listen)
                                            : LoadServerIdentity(options.certFile, options.keyFile, options.caFile);
    } catch (const std::exception& e) {
        std::cerr << "veridock-devserver: " << e.what() << "\n" << Usage();
        return 2;
    }
    if (!options.caOut.empty() && !WritePem(identity.caCertificate.get(), options.caOut)) {
        std::cerr << "veridock-devserver: cannot write " << options.caOut << "\n";
        return 2;
    }

    // SIGTERM and SIGINT are taken by one thread that stops the server; the others never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::SSLServer server(identity.certificate.get(), identity.key.get());
    if (!server.is_valid()) {
        std::cerr << "veridock-devserver: TLS set-up failed\n";
        return 1;
    }
    ConfigureConnections(server, options);
    LogCollector logCollector;
    logCollector.Register(server);
    Faults faults;
    faults.Register(server);
    ConfigEndpoint configEndpoint(options.configFile, faults);
    configEndpoint.Register(server);
    FileServer fileServer(options.filesFolder, faults);
    fileServer.Register(server);
    VendorService vendorService(options.filesFolder, faults);
    vendorService.Register(server);

    int port = options.port;
    if (port == 0)
        port = server.bind_to_any_port(options.listen);
    else if (!server.bind_to_port(options.listen, port))
        port = -1;
    if (port <= 0) {
        std::cerr << "veridock-devserver: cannot bind " << options.listen << "\n";
        return 1;
    }

    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    // The printed address is the one the test or demo itself uses; the clients under test may be
    // given another name of this host.
    const std::string baseUrl = "https://" + options.listen + ":" + std::to_string(port);
    configEndpoint.SetBaseUrl(
        options.hostNames.empty() ? baseUrl : "https://" + options.hostNames.front() + ":" + std::to_string(port));
    std::cout << baseUrl << std::endl;
    server.listen_after_bind();
    // listen ended on its own (not through a signal): wake the stopper so it can be joined.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}
