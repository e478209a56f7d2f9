#pragma once

#include <httplib.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Veridock::DevServer {

// What goes wrong with the answer for one path.
struct Fault
{
    int delayMs = 0; // before the answer starts
    int status = 0;  // answer with this status (and Location when given) instead of the content
    std::string location;
    long long cutAfter = -1;        // close the connection after this many body bytes
    std::string noLength;           // "chunked" or "close": the body goes out without Content-Length
    std::vector<long long> pauseAt; // body offsets after which the server pauses pauseMs
    int pauseMs = 0;
    int times = 0; // the next N requests of the path; 0 means until cleared
};

// The fault switches and the hit counter. Tests drive them over HTTP:
//   PUT    /devserver/faults?path=/files/a.bin&status=500&times=1   (also delayMs, location, cutAfter,
//          noLength=chunked|close, pauseAt=1,199, pauseMs)
//   DELETE /devserver/faults                 clears every switch
//   GET    /devserver/hits?path=/files/a.bin the number of requests of the path, as decimal text
//   DELETE /devserver/hits                   sets every counter back to 0
class Faults
{
public:
    void Register(httplib::Server& server);
    // The fault that applies to this request of path, used up when it is counted.
    std::optional<Fault> Take(const std::string& path);

private:
    std::mutex mutex;
    std::map<std::string, Fault> faults;
    std::map<std::string, long long> hits;
};

} // namespace Veridock::DevServer
