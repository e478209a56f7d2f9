// install: a Windows Installer package into the machine, through the same installer stand-in the
// application calls.

#include "Commands.h"

#include "machine/HostPath.h"
#include "machine/MachineFolder.h"

#include <msi.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace MachineTool {

namespace {

// NAME=value as the installer's command line wants it: the value quoted when it holds blanks or
// quotes, with quotes doubled.
std::string Property(const std::string& arg)
{
    const size_t eq = arg.find('=');
    const std::string value = arg.substr(eq + 1);
    if (!value.empty() && value.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string quoted = "\"";
    for (char c : value)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return arg.substr(0, eq + 1) + quoted + "\"";
}

std::wstring Wide(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// The package as the machine names it. The installer reads only what lies on the machine, so a file
// of the host is first copied into C:\Windows\Temp with the cabinets beside it, as one copies an
// installer onto a computer.
std::string PackageOnMachine(const std::string& package)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path host(package);
    const fs::path machine = WinShim::CurrentMachine();
    if (machine.empty() || !fs::is_regular_file(host, ec))
        return package;
    const fs::path temp = WinShim::DriveC(machine) / "Windows" / "Temp";
    fs::create_directories(temp, ec);
    if (!fs::copy_file(host, temp / host.filename(), fs::copy_options::overwrite_existing, ec))
        return package;
    // External cabinets are read from beside the package.
    for (fs::directory_iterator it(fs::absolute(host).parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".cab")
            fs::copy_file(it->path(), temp / it->path().filename(), fs::copy_options::overwrite_existing, ec);
    }
    return WinShim::WindowsPathOf(temp / host.filename());
}

} // namespace

int Install(const std::vector<std::string>& args)
{
    if (args.empty()) {
        std::fprintf(stderr, "veridock-machine: install needs a package: install FILE.msi [PROPERTY=value ...]\n");
        return 2;
    }
    std::string commandLine;
    for (size_t k = 1; k < args.size(); ++k) {
        if (args[k].find('=') == std::string::npos || args[k][0] == '=') {
            std::fprintf(stderr, "veridock-machine: \"%s\" is not PROPERTY=value\n", args[k].c_str());
            return 2;
        }
        commandLine += (commandLine.empty() ? "" : " ") + Property(args[k]);
    }
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    const UINT result = MsiInstallProductW(Wide(PackageOnMachine(args[0])).c_str(), Wide(commandLine).c_str());
    std::printf("%u\n", result);
    if (result != ERROR_SUCCESS && result != ERROR_SUCCESS_REBOOT_REQUIRED) {
        char text[512] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, result, 0, text,
                       sizeof text, nullptr);
        std::fprintf(stderr, "veridock-machine: %s: %s\n", args[0].c_str(), text);
        return 1;
    }
    return 0;
}

} // namespace MachineTool
