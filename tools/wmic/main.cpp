// wmic.exe of the emulated machine: answers the hardware queries from the machine.json of the
// machine it is installed in, in the tool's column format.

#include "machine/MachineFacts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// drive_c/Windows/System32/wbem/wmic.exe lies four folders below the machine.
fs::path MachineJson()
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        const fs::path candidate = fs::path(std::string(self, static_cast<size_t>(length)))
                                       .parent_path()
                                       .parent_path()
                                       .parent_path()
                                       .parent_path()
                                       .parent_path() /
                                   "machine.json";
        if (fs::exists(candidate))
            return candidate;
    }
    if (const char* machine = std::getenv("VERIDOCK_MACHINE"); machine && *machine)
        return fs::path(machine) / "machine.json";
    return {};
}

struct Property
{
    const char* alias;
    const char* name;
};

const Property properties[] = {
    {"csproduct", "UUID"},
    {"cpu", "ProcessorId"},
    {"bios", "SerialNumber"},
    {"diskdrive", "SerialNumber"},
};

std::vector<std::string> Rows(const WinShim::MachineFacts& facts, const std::string& alias)
{
    if (alias == "csproduct")
        return {facts.uuid};
    if (alias == "cpu")
        return {facts.processorId};
    if (alias == "bios")
        return {facts.biosSerial};
    return facts.diskSerials;
}

int Fail(const std::string& message)
{
    std::fputs(message.c_str(), stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Fail("wmic:root\\cli>\r\n");
    const std::string alias = Lower(argv[1]);
    const bool known =
        std::any_of(std::begin(properties), std::end(properties), [&](const Property& p) { return alias == p.alias; });
    if (!known)
        return Fail(std::string(argv[1]) + " - Alias not found.\r\n");
    if (argc != 4 || Lower(argv[2]) != "get")
        return Fail("Node - WORKSTATION\r\nERROR:\r\nDescription = Invalid Verb Switch.\r\n");
    const Property* property = nullptr;
    for (const Property& p : properties) {
        if (alias == p.alias && Lower(argv[3]) == Lower(p.name))
            property = &p;
    }
    if (!property)
        return Fail("Node - WORKSTATION\r\nERROR:\r\nDescription = Invalid query\r\n");

    WinShim::MachineFacts facts;
    std::string error;
    const fs::path json = MachineJson();
    if (json.empty() || !WinShim::ReadFacts(json, facts, error))
        return Fail("ERROR:\r\nDescription = Initialization failure\r\n");

    // Every line is padded to the column width plus two blanks and ends in "\r\r\n"; a blank line
    // closes the table.
    const std::vector<std::string> rows = Rows(facts, alias);
    size_t width = std::string(property->name).size();
    for (const std::string& row : rows)
        width = std::max(width, row.size());
    auto line = [&](const std::string& text) {
        std::string padded = text;
        padded.append(width + 2 - text.size(), ' ');
        std::fputs((padded + "\r\r\n").c_str(), stdout);
    };
    line(property->name);
    for (const std::string& row : rows)
        line(row);
    std::fputs("\r\r\n", stdout);
    return 0;
}
