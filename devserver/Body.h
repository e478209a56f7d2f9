#pragma once

#include "Faults.h"

#include <httplib.h>

#include <functional>
#include <optional>
#include <string>

namespace Veridock::DevServer {

// A body of a known size read piece by piece, so large files are never held in memory.
struct Body
{
    size_t size = 0;
    // Copies up to count bytes from offset into out; returns how many, 0 on a read failure.
    std::function<size_t(size_t offset, char* out, size_t count)> read;
};

Body BodyOfText(std::string text);
// An empty optional when the file cannot be opened.
std::optional<Body> BodyOfFile(const std::string& path);

// Answers with the body, or with what the fault asks for instead.
void Answer(httplib::Response& response, Body body, const std::string& contentType, const std::optional<Fault>& fault);

} // namespace Veridock::DevServer
