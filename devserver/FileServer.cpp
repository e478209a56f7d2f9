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
