#include "Faults.h"

#include <sstream>
#include <stdexcept>

namespace Veridock::DevServer {

namespace {

Fault ParseFault(const httplib::Request& request)
{
    auto number = [&](const char* name, long long fallback) {
        return request.has_param(name) ? std::stoll(request.get_param_value(name)) : fallback;
    };
    Fault fault;
    fault.delayMs = static_cast<int>(number("delayMs", 0));
    fault.status = static_cast<int>(number("status", 0));
    fault.location = request.get_param_value("location");
    fault.cutAfter = number("cutAfter", -1);
    fault.noLength = request.get_param_value("noLength");
    if (!fault.noLength.empty() && fault.noLength != "chunked" && fault.noLength != "close")
        throw std::invalid_argument("noLength is chunked or close");
    std::istringstream offsets(request.get_param_value("pauseAt"));
    for (std::string offset; std::getline(offsets, offset, ',');) {
        if (!offset.empty())
            fault.pauseAt.push_back(std::stoll(offset));
    }
    fault.pauseMs = static_cast<int>(number("pauseMs", 0));
    fault.times = static_cast<int>(number("times", 0));
    return fault;
}

} // namespace

void Faults::Register(httplib::Server& server)
{
    // Every request except the control ones is counted before it is routed.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        if (request.path.rfind("/devserver/", 0) != 0) {
            std::lock_guard<std::mutex> lock(mutex);
            ++hits[request.path];
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Put("/devserver/faults", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string path = request.get_param_value("path");
        if (path.empty()) {
            response.status = 400;
            response.set_content("path is required\n", "text/plain");
            return;
        }
        try {
            Fault fault = ParseFault(request);
            std::lock_guard<std::mutex> lock(mutex);
            faults[path] = std::move(fault);
            response.status = 204;
        } catch (const std::exception& e) {
            response.status = 400;
            response.set_content(std::string(e.what()) + "\n", "text/plain");
        }
    });
    server.Delete("/devserver/faults", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        faults.clear();
        response.status = 204;
    });
    server.Get("/devserver/hits", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = hits.find(request.get_param_value("path"));
        response.set_content(std::to_string(found == hits.end() ? 0 : found->second), "text/plain");
    });
    server.Delete("/devserver/hits", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        hits.clear();
        response.status = 204;
    });
}

std::optional<Fault> Faults::Take(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = faults.find(path);
    if (found == faults.end())
        return std::nullopt;
    Fault fault = found->second;
    if (found->second.times > 0 && --found->second.times == 0)
        faults.erase(found);
    return fault;
}

} // namespace Veridock::DevServer
