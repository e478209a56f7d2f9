#include "MachineState.h"

#include "TestMachine.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace Veridock::Test {

namespace {

std::string Tool(const std::filesystem::path& machine, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{MachineTool().string(), "--machine", machine.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output, errors;
    RunTool(argv, &output, &errors);
    return output + errors;
}

// Sorted, so that the order in which the runs wrote them does not count.
std::string SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string& line : lines)
        sorted += line + "\n";
    return sorted;
}

} // namespace

std::string MachineState(const std::filesystem::path& machine)
{
    std::string roots;
    std::istringstream certs(Tool(machine, {"certs", "ROOT", "--local-machine"}));
    for (std::string line; std::getline(certs, line);) {
        const size_t name = line.find('"');
        roots += (name == std::string::npos ? line : line.substr(name)) + "\n";
    }
    return "Uninstall entries:\n" + SortedLines(Tool(machine, {"installed"})) + "CSP parameter:\n" +
           Tool(machine,
                {"reg", "query",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Crypto Pro\\Cryptography\\CurrentVersion\\Parameters",
                 "/v", "CertStoreParamsSupported"}) +
           "Trusted sites:\n" +
           Tool(machine,
                {"reg", "query", "HKEY_CURRENT_USER\\SOFTWARE\\Crypto Pro\\CAdESplugin", "/v", "TrustedSites"}) +
           "Machine roots:\n" + SortedLines(roots);
}

} // namespace Veridock::Test
