// libFuzzer target: any bytes as the multipart form posted to the devserver's vendor endpoint. The
// first line is the boundary, the rest the body, posted over loopback to the endpoint as the
// devserver runs it: the form is read by the server's own multipart reader.
#include "Faults.h"
#include "VendorService.h"

#include <httplib.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

struct Endpoint
{
    Veridock::DevServer::Faults faults;
    Veridock::DevServer::VendorService vendor{std::string(), faults};
    httplib::Server server;
    int port = 0;
    std::thread thread;

    Endpoint()
    {
        faults.Register(server);
        vendor.Register(server);
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0)
            std::abort();
        // Bound and listening already: requests wait in the backlog until the loop takes them.
        thread = std::thread([this] { server.listen_after_bind(); });
    }
};

// A distribution of its own, so that an accepted form is answered in full; the service is reset
// first so that the forms it keeps do not grow over millions of runs.
void Reset(httplib::Client& client)
{
    auto forget = client.Delete("/devserver/vendor");
    auto put = client.Put("/devserver/vendor/distribution", "a small distribution", "application/octet-stream");
    if (!forget || forget->status != 204 || !put || put->status != 204)
        std::abort();
}

httplib::Client& Connection()
{
    static Endpoint* endpoint = new Endpoint; // serves until the fuzzer's process ends
    static httplib::Client client("127.0.0.1", endpoint->port);
    static const bool configured = [] {
        // A connection per form: after a refused form the server may close the connection with the
        // rest of the body unread, which says nothing about the next form.
        client.set_keep_alive(false);
        client.set_read_timeout(10, 0);
        return true;
    }();
    (void)configured;
    return client;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t end = input.find('\n');
    const std::string boundary = input.substr(0, end);
    const std::string body = end == std::string::npos ? std::string() : input.substr(end + 1);
    std::string type = "multipart/form-data; boundary=";
    for (char c : boundary) {
        if (c != '\r' && c != '\0')
            type += c; // a header value cannot carry these
    }
    static long runs = 0;
    if (runs++ % 1000 == 0)
        Reset(Connection());
    auto reply = Connection().Post(Veridock::DevServer::VendorService::Path, body, type.c_str());
    if (!reply)
        std::abort(); // the server dropped the request or hung
    if (reply->status != 200 && reply->status != 400)
        std::abort(); // a form is either taken or refused
    return 0;
}
