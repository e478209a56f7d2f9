#pragma once

#include "Faults.h"

#include <httplib.h>

#include <string>

namespace Veridock::DevServer {

// GET /files/<relative path> answers the file of that name inside the folder given at start;
// GET /redirect?to=URL answers a redirect to URL.
// Names that would leave the folder, and anything that is not a regular file, answer 404.
class FileServer
{
public:
    FileServer(std::string folder, Faults& faults) : folder_(std::move(folder)), faults_(faults) {}
    void Register(httplib::Server& server);

private:
    std::string folder_;
    Faults& faults_;
};

} // namespace Veridock::DevServer
