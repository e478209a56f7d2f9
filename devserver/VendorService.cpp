#include "VendorService.h"

#include "Body.h"
#include "JsonText.h"

#include "GostHash.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Veridock::DevServer {

namespace {

using Tools::GostAlgorithm;

const char* const kRequiredParts[] = {"product", "username", "company", "email"};

std::string HeaderName(const std::string& upper, const std::string& mode)
{
    std::string name = upper;
    for (size_t i = 0; i < name.size(); ++i) {
        const bool wordStart = i == 0 || name[i - 1] == '-';
        if (mode == "lower" || (mode == "mixed" && !wordStart))
            name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    return name;
}

void Check(const std::string& value, std::initializer_list<const char*> allowed, const char* what)
{
    for (const char* a : allowed) {
        if (value == a)
            return;
    }
    throw std::invalid_argument(std::string("unknown ") + what + " " + value);
}

// Product names become file names: nothing that could leave the folder.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name[0] != '.' && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-';
    });
}

std::string PostsJson(const std::vector<std::vector<std::pair<std::string, std::string>>>& posts)
{
    std::string json = "[";
    for (size_t i = 0; i < posts.size(); ++i) {
        json += i ? ",[" : "[";
        for (size_t k = 0; k < posts[i].size(); ++k) {
            json += k ? "," : "";
            json += "{\"name\":" + JsonString(posts[i][k].first) + ",\"value\":" + JsonString(posts[i][k].second) + "}";
        }
        json += "]";
    }
    return json + "]";
}

} // namespace

void VendorService::Register(httplib::Server& server)
{
    server.Post(Path, [this](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& reader) {
        Form form;
        bool read = true;
        if (request.is_multipart_form_data()) {
            read = reader(
                [&form](const httplib::MultipartFormData& part) {
                    form.emplace_back(part.name, std::string());
                    return true;
                },
                [&form](const char* data, size_t length) {
                    if (!form.empty())
                        form.back().second.append(data, length);
                    return true;
                });
        } else {
            read = reader([](const char*, size_t) { return true; });
        }
        // A damaged form is refused with a word, never answered by a dropped connection.
        if (!read) {
            response.status = 400;
            response.set_content("the form is damaged\n", "text/plain");
            return;
        }
        for (const char* name : kRequiredParts) {
            const bool present =
                std::any_of(form.begin(), form.end(), [name](const auto& p) { return p.first == name; });
            if (!present) {
                response.status = 400;
                response.set_content(std::string("the form needs a part ") + name + "\n", "text/plain");
                return;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            posts.push_back(form);
        }
        Answer(form, response);
    });
    server.Put("/devserver/vendor/distribution", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        distribution = request.body;
        response.status = 204;
    });
    server.Put("/devserver/vendor/switches", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        Switches next = switches;
        auto take = [&request](const char* name, std::string& into) {
            if (request.has_param(name))
                into = request.get_param_value(name);
        };
        take("headerCase", next.headerCase);
        take("gost", next.gost);
        take("body", next.body);
        take("number", next.number);
        take("version", next.version);
        take("headers", next.headers);
        try {
            Check(next.headerCase, {"upper", "lower", "mixed"}, "headerCase");
            Check(next.gost, {"right", "none", "wrong", "gr3411"}, "gost");
            Check(next.body, {"full", "empty"}, "body");
            Check(next.headers, {"all", "none"}, "headers");
        } catch (const std::exception& e) {
            response.status = 400;
            response.set_content(std::string(e.what()) + "\n", "text/plain");
            return;
        }
        switches = next;
        response.status = 204;
    });
    server.Get("/devserver/vendor/posts", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        response.set_content(PostsJson(posts), "application/json");
    });
    server.Delete("/devserver/vendor", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        switches = Switches{};
        distribution.reset();
        posts.clear();
        response.status = 204;
    });
}

void VendorService::Answer(const Form& form, httplib::Response& response)
{
    Switches now;
    std::optional<std::string> uploaded;
    {
        std::lock_guard<std::mutex> lock(mutex);
        now = switches;
        uploaded = distribution;
    }
    const std::string product =
        std::find_if(form.begin(), form.end(), [](const auto& p) { return p.first == "product"; })->second;
    std::optional<Body> body;
    std::string file;
    if (uploaded) {
        body = BodyOfText(*uploaded);
    } else if (IsPlainName(product) && !filesFolder_.empty()) {
        file = filesFolder_ + "/vendor/" + product + ".msi";
        body = BodyOfFile(file);
    }
    if (!body) {
        response.status = 404;
        response.set_content("no distribution of " + product + "\n", "text/plain");
        return;
    }

    if (now.gost != "none" && now.headers == "all") {
        const GostAlgorithm algorithm = now.gost == "gr3411" ? GostAlgorithm::Gr3411 : GostAlgorithm::Gr3411_2012_256;
        const bool inverted = Tools::InvertsHalfBytesByDefault(algorithm);
        std::optional<std::string> hash = uploaded ? Tools::GostHashOfText(*uploaded, algorithm, inverted)
                                                   : Tools::GostHashOfFile(file, algorithm, inverted);
        if (hash && now.gost == "wrong")
            std::reverse(hash->begin(), hash->end());
        if (hash)
            response.set_header(HeaderName("GOST", now.headerCase).c_str(), *hash);
    }
    if (now.headers == "all") {
        response.set_header(HeaderName("DISTRIBUTION-NUMBER", now.headerCase).c_str(), now.number);
        response.set_header(HeaderName("VERSION", now.headerCase).c_str(), now.version);
    }
    if (now.body == "empty")
        body = BodyOfText("");
    DevServer::Answer(response, *body, "application/octet-stream", faults_.Take(Path));
}

} // namespace Veridock::DevServer
