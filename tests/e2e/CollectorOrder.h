// The log collector's copy of a run against the run's local log file.
#pragma once

#include <string>
#include <vector>

namespace Veridock::Test {

// The records of a local log file; a record that spans lines keeps its line breaks.
std::vector<std::string> LocalRecords(const std::string& fileText);

// A collector record in the form of the local file (the run's GUID and fingerprint taken out),
// or empty when it is not of the remote form. The two bracketed fields are returned through
// guid and fingerprint.
std::string AsLocalRecord(const std::string& remote, std::string* guid, std::string* fingerprint);

// Empty when the collector holds every local record from its own first one to the end of the
// local ones, in the same order and none missing; otherwise where the two part. The collector's
// copy of the CSP request must carry "(withheld)" where the local record has the user's values.
std::string CollectorDisagreement(const std::vector<std::string>& local, const std::vector<std::string>& collected);

} // namespace Veridock::Test
