#include "ConfigEndpoint.h"

#include "Body.h"

#include <fstream>
#include <iterator>

namespace Veridock::DevServer {

void ConfigEndpoint::Register(httplib::Server& server)
{
    server.Get(Path, [this](const httplib::Request&, httplib::Response& response) {
        std::ifstream stream(file_, std::ios::binary);
        if (file_.empty() || !stream.is_open()) {
            response.status = 404;
            response.set_content("no configuration file\n", "text/plain");
            return;
        }
        std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        const std::string placeholder = Placeholder;
        for (size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + baseUrl_.size()))
            text.replace(at, placeholder.size(), baseUrl_);
        Answer(response, BodyOfText(std::move(text)), "application/json", faults_.Take(Path));
    });
}

} // namespace Veridock::DevServer
