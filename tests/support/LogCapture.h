#pragma once

#include "support/TempDir.h"

#include <string>
#include <vector>

namespace Veridock::Test {

// Points the process-wide log at a file of a fresh temporary data folder, so a test can read
// back the records it caused. One per test process: the log file is opened once.
class LogCapture
{
public:
    LogCapture();
    std::vector<std::string> Lines() const;
    // Record texts of the given level, in order.
    std::vector<std::string> Records(const std::string& level) const;
    // Lines written since the last call.
    std::vector<std::string> NewLines();
    // Record texts of the given level among the lines written since the last call.
    std::vector<std::string> NewRecords(const std::string& level);

private:
    TempDir dir_;
    size_t seen_ = 0;
};

} // namespace Veridock::Test
