// shortcuts: the shell links on the machine user's desktop.

#include "Commands.h"

#include "machine/MachineFacts.h"
#include "machine/MachineFolder.h"
#include "machine/ShellLinkFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace MachineTool {

namespace fs = std::filesystem;
using namespace WinShim;

namespace {

// What the link starts, written as a command line: the quoted target, then the arguments.
std::string Describe(const ShellLinkFile& link)
{
    std::string text = "\"" + link.target + "\"";
    if (!link.arguments.empty())
        text += " " + link.arguments;
    if (!link.iconLocation.empty())
        text += "\ticon " + link.iconLocation + "," + std::to_string(link.iconIndex);
    return text;
}

} // namespace

int Shortcuts(const std::vector<std::string>& args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "veridock-machine: shortcuts takes no arguments\n");
        return 1;
    }
    const fs::path machine = CurrentMachine();
    MachineFacts facts;
    if (machine.empty() || !CurrentFacts(facts)) {
        std::fprintf(stderr, "veridock-machine: shortcuts: no machine\n");
        return 1;
    }
    const fs::path desktop = UserProfile(machine, facts) / "Desktop";
    std::vector<fs::path> links;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(desktop, ec)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (entry.is_regular_file() && extension == ".lnk")
            links.push_back(entry.path());
    }
    std::sort(links.begin(), links.end());
    for (const fs::path& file : links) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ShellLinkFile link;
        std::string error;
        const std::string text = DecodeShellLink(bytes, link, error) ? Describe(link) : "unreadable: " + error;
        std::printf("%s\t%s\n", file.filename().c_str(), text.c_str());
    }
    return 0;
}

} // namespace MachineTool
