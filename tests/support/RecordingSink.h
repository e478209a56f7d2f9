#pragma once

#include "core/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace Veridock::Test {

// A remote log sink that keeps the lines the collector would get.
struct RecordingSink final : Core::RemoteLogSink
{
    void Post(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

} // namespace Veridock::Test
