#include "FileServer.h"

#include "Body.h"

#include <filesystem>
#include <sstream>

namespace Veridock::DevServer {

namespace {

bool StaysInside(const std::string& relative)
{
    if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string::npos)
        return false;
    std::istringstream elements(relative);
    for (std::string element; std::getline(elements, element, '/');) {
        if (element == "..")
            return false;
    }
    return true;
}

} // namespace

void FileServer::Register(httplib::Server& server)
{
    // GET /redirect?to=URL answers 302 to URL, every time: where a client's redirect rules are tried
    // without setting a fault first (a program under Wine has no client to set one).
    server.Get("/redirect", [](const httplib::Request& request, httplib::Response& response) {
        const std::string to = request.get_param_value("to");
        if (to.empty()) {
            response.status = 400;
            response.set_content("to is required\n", "text/plain");
            return;
        }
        response.set_redirect(to, 302);
    });
    server.Get(R"(/files/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string relative = request.matches[1];
        // A switched-on status answers also for names that do not exist, e.g. a redirect away.
        const std::optional<Fault> fault = faults_.Take(request.path);
        if (fault && fault->status != 0) {
            Answer(response, BodyOfText(""), "text/plain", fault);
            return;
        }
        const std::filesystem::path file = std::filesystem::path(folder_) / relative;
        std::error_code error;
        std::optional<Body> body;
        if (!folder_.empty() && StaysInside(relative) && std::filesystem::is_regular_file(file, error))
            body = BodyOfFile(file.string());
        if (!body) {
            response.status = 404;
            response.set_content("no such file\n", "text/plain");
            return;
        }
        Answer(response, std::move(*body), "application/octet-stream", fault);
    });
}

} // namespace Veridock::DevServer
