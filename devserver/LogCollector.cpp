#include "LogCollector.h"

#include "JsonText.h"

namespace Veridock::DevServer {

void LogCollector::Register(httplib::Server& server)
{
    server.Put("/veridock/logstash/", [this](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(request.body);
        }
        response.status = 200;
    });
    server.Get("/devserver/logstash", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        response.set_content(JsonArray(lines), "application/json");
    });
    server.Delete("/devserver/logstash", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
        response.status = 204;
    });
}

} // namespace Veridock::DevServer
