#include "ConfigEndpoint.h"

#include "Body.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace Veridock::DevServer {

namespace {

std::optional<std::string> ReadFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (path.empty() || !stream.is_open())
        return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void NotFound(httplib::Response& response, const char* what)
{
    response.status = 404;
    response.set_content(std::string("no ") + what + "\n", "text/plain");
}

} // namespace

void ConfigEndpoint::Register(httplib::Server& server)
{
    server.Get(Path, [this](const httplib::Request&, httplib::Response& response) {
        std::optional<std::string> text = ReadFile(file_);
        if (!text) {
            NotFound(response, "configuration file");
            return;
        }
        // A signed configuration goes out byte for byte: replacing the placeholder would change
        // what its publisher signed.
        if (!ReadFile(file_ + SignatureSuffix)) {
            const std::string placeholder = Placeholder;
            for (size_t at = text->find(placeholder); at != std::string::npos;
                 at = text->find(placeholder, at + baseUrl_.size()))
                text->replace(at, placeholder.size(), baseUrl_);
        }
        Answer(response, BodyOfText(std::move(*text)), "application/json", faults_.Take(Path));
    });
    const std::string signaturePath = std::string(Path) + SignatureSuffix;
    server.Get(signaturePath, [this, signaturePath](const httplib::Request&, httplib::Response& response) {
        std::optional<std::string> signature = ReadFile(file_ + SignatureSuffix);
        if (!signature) {
            NotFound(response, "configuration signature");
            return;
        }
        Answer(response, BodyOfText(std::move(*signature)), "application/octet-stream", faults_.Take(signaturePath));
    });
}

} // namespace Veridock::DevServer
