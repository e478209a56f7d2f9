// veridock-machine: creates, resets and inspects emulated Windows machines.

#include "Commands.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const usage =
    "usage: veridock-machine [--machine DIR] COMMAND ...\n"
    "  init [--windows MAJOR.MINOR[.BUILD]] [--service-pack N] [--user NAME] [--elevated|--not-elevated]\n"
    "       [--no-desktop-shell]\n"
    "       [--uuid ID] [--processor-id ID] [--bios-serial S] [--disk-serial S]... [--utc-offset MINUTES]\n"
    "       [--browser NAME[=COMMAND]]... [--user-browser NAME[=COMMAND]]... [--default-browser PROGID]\n"
    "       (each browser gets a stand-in program at its command that records how it was started)\n"
    "  reset                         back to a clean machine with the same facts\n"
    "  reg import FILE...            apply .reg files (each one whole or not at all)\n"
    "  reg export KEY [FILE] [--utf16]\n"
    "  reg query KEY [/v NAME] [/s]\n"
    "  install FILE.msi [PROPERTY=value]...\n"
    "                                install a Windows Installer package as the application would\n"
    "                                (no user interface); prints the Windows result code\n"
    "  installed                     Uninstall entries: name, version, install location\n"
    "  path WINDOWS_PATH             the host file behind C:\\...\n"
    "  certs STORE [--local-machine] a system store of the current user (or the machine): thumbprint,\n"
    "                                serial, name, issuer, and whether its private key is reachable\n"
    "  certs --card READER           the certificates on the card kept for a reader\n"
    "  cert-add STORE FILE [--key KEY.pem [--pin PIN]] [--local-machine]\n"
    "                                put a certificate (PEM or DER), with its key if given, into a store\n"
    "  card-add READER FILE [--key KEY.pem [--pin PIN]]\n"
    "                                put a certificate, with its key if given, onto the card of a reader\n"
    "  shortcuts                     the shell links on the user's desktop: file, what it starts, its icon\n"
    "The machine is --machine DIR, else VERIDOCK_MACHINE, else $XDG_DATA_HOME/veridock/machine.\n";

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--machine") {
        setenv("VERIDOCK_MACHINE", args[1].c_str(), 1);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(usage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "init")
        return MachineTool::Init(args);
    if (command == "reset")
        return MachineTool::Reset(args);
    if (command == "reg")
        return MachineTool::Reg(args);
    if (command == "install")
        return MachineTool::Install(args);
    if (command == "installed")
        return MachineTool::Installed(args);
    if (command == "path")
        return MachineTool::Path(args);
    if (command == "certs")
        return MachineTool::Certs(args);
    if (command == "cert-add")
        return MachineTool::CertAdd(args);
    if (command == "card-add")
        return MachineTool::CardAdd(args);
    if (command == "shortcuts")
        return MachineTool::Shortcuts(args);
    std::fprintf(stderr, "veridock-machine: unknown command \"%s\"\n%s", command.c_str(), usage);
    return 2;
}
