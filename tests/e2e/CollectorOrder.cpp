#include "CollectorOrder.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace Veridock::Test {

std::vector<std::string> LocalRecords(const std::string& fileText)
{
    static const std::regex start(
        R"(^\[\d{2} [A-Za-z]+ \d{2}:\d{2}:\d{2}:\d{3} \d+\] \[(TRACE|DEBUG|INFO|WARN|ERROR|FATAL)\] )");
    std::vector<std::string> records;
    std::istringstream lines(fileText);
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, start) || records.empty())
            records.push_back(line);
        else
            records.back() += "\n" + line;
    }
    return records;
}

std::string AsLocalRecord(const std::string& remote, std::string* guid, std::string* fingerprint)
{
    const size_t level = remote.find("] [");
    const size_t prefixEnd = level == std::string::npos ? level : remote.find("] ", level + 3);
    if (prefixEnd == std::string::npos || remote.compare(prefixEnd + 2, 1, "[") != 0)
        return {};
    const size_t guidEnd = remote.find("] [", prefixEnd + 3);
    const size_t fingerprintEnd = guidEnd == std::string::npos ? guidEnd : remote.find("] ", guidEnd + 3);
    if (fingerprintEnd == std::string::npos)
        return {};
    *guid = remote.substr(prefixEnd + 3, guidEnd - prefixEnd - 3);
    *fingerprint = remote.substr(guidEnd + 3, fingerprintEnd - guidEnd - 3);
    return remote.substr(0, prefixEnd + 2) + remote.substr(fingerprintEnd + 2);
}

namespace {

// A local record as the collector must get it: the CSP request with the user's values withheld, the
// certificate search with the count but not the holders.
std::string WithUserValuesWithheld(std::string record)
{
    const std::string certs = " certs with a private key: ";
    if (record.find("CheckPCScreen::SignCheck: ") != std::string::npos) {
        if (const size_t at = record.find(certs); at != std::string::npos)
            record.erase(at + certs.size() - 2);
        return record;
    }
    if (record.find("OnCryptoProRequest:") == std::string::npos)
        return record;
    for (const char* field : {"username", "company", "email"}) {
        const std::string head = std::string("name=\"") + field + "\"\n\n";
        const size_t at = record.find(head);
        if (at == std::string::npos)
            continue;
        const size_t value = at + head.size();
        record.replace(value, record.find('\n', value) - value, "(withheld)");
    }
    return record;
}

} // namespace

std::string CollectorDisagreement(const std::vector<std::string>& local, const std::vector<std::string>& collected)
{
    if (collected.empty())
        return "the collector holds nothing";
    const auto first = std::find(local.begin(), local.end(), collected.front());
    if (first == local.end())
        return "the collector's first record is not in the file: " + collected.front();
    size_t i = 0;
    for (auto record = first; record != local.end(); ++record, ++i) {
        if (i == collected.size())
            return "the collector lacks the file's record " + *record;
        if (collected[i] != WithUserValuesWithheld(*record))
            return "record " + std::to_string(i) + " of the collector is\n  " + collected[i] +
                   "\nwhere the file has\n  " + *record;
    }
    return {};
}

} // namespace Veridock::Test
