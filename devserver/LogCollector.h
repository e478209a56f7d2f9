#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

namespace Veridock::DevServer {

// PUT /veridock/logstash/ stores each body as one line, in arrival order.
// GET /devserver/logstash gives them back as a JSON array; DELETE empties it.
class LogCollector
{
public:
    void Register(httplib::Server& server);

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

} // namespace Veridock::DevServer
