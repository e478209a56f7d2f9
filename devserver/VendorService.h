#pragma once

#include "Faults.h"

#include <httplib.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Veridock::DevServer {

// The CSP vendor's download service. POST /vendor/csp takes a multipart form with the parts
// product, username, company and email (all required, 400 otherwise) and answers the distribution
// with the headers DISTRIBUTION-NUMBER, GOST (the GOST R 34.11-2012 256-bit hash in the vendor's
// text form) and VERSION. The general fault switches of the path apply to the answer (status,
// delayMs, cutAfter, noLength, pauseAt). The distribution is what was put last with
//   PUT    /devserver/vendor/distribution         (the body), else the file vendor/<product>.msi of
//                                                 the --files folder, else 404;
// the vendor's own switches:
//   PUT    /devserver/vendor/switches?headerCase=upper|lower|mixed&gost=right|none|wrong|gr3411
//          &body=full|empty&number=TEXT&version=TEXT&headers=all|none
//                                                 (each optional; unnamed ones keep their value;
//                                                 headers=none leaves out all three reply headers)
//   GET    /devserver/vendor/posts                JSON: every accepted form, its parts in order
//   DELETE /devserver/vendor                      forgets switches, distribution and posts
class VendorService
{
public:
    static constexpr const char* Path = "/vendor/csp";

    VendorService(std::string filesFolder, Faults& faults) : filesFolder_(std::move(filesFolder)), faults_(faults) {}
    void Register(httplib::Server& server);

private:
    struct Switches
    {
        std::string headerCase = "upper";
        std::string gost = "right";
        std::string body = "full";
        std::string number = "4713";
        std::string version = "5.0.12000";
        std::string headers = "all";
    };
    using Form = std::vector<std::pair<std::string, std::string>>;

    void Answer(const Form& form, httplib::Response& response);

    std::string filesFolder_;
    Faults& faults_;
    std::mutex mutex;
    Switches switches;
    std::optional<std::string> distribution;
    std::vector<Form> posts;
};

} // namespace Veridock::DevServer
