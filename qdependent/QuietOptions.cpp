#include "qdependent/QuietOptions.h"

#include <algorithm>
#include <cctype>

namespace Veridock::QDependent {

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

QuietOptions Refused(std::string why)
{
    QuietOptions options;
    options.mode = QuietOptions::Mode::Bad;
    options.error = std::move(why);
    return options;
}

} // namespace

QuietOptions QuietOptions::Parse(const std::vector<std::string>& args)
{
    QuietOptions options;
    if (args.empty())
        return options;

    // "/?" wins over anything beside it: whoever typed it wants to read how to call us.
    for (const std::string& arg : args) {
        if (arg == "/?" || arg == "-?") {
            options.mode = Mode::Usage;
            return options;
        }
    }

    bool quiet = false;
    bool listKits = false;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-'))
            return Refused("unexpected argument \"" + arg + "\"");
        const std::string name = Lower(arg.substr(1));
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            return Refused("switch /" + name + " given twice");
        seen.push_back(name);

        if (name == "quiet") {
            quiet = true;
            continue;
        }
        if (name == "norestart") {
            options.noRestart = true;
            continue;
        }
        if (name == "list-kits") {
            listKits = true;
            continue;
        }
        std::string* value = name == "kit"         ? &options.kit
                             : name == "browser"   ? &options.browser
                             : name == "user-file" ? &options.userFile
                             : name == "report"    ? &options.report
                             : name == "log"       ? &options.log
                                                   : nullptr;
        if (!value)
            return Refused("unknown switch \"" + arg + "\"");
        // The value is the next argument as it stands, even when it starts with '/': on the
        // emulated machine that is how an absolute path looks.
        if (i + 1 >= args.size() || args[i + 1].empty())
            return Refused("switch /" + name + " needs a value");
        *value = args[++i];
    }

    if (listKits) {
        if (seen.size() != 1)
            return Refused("/list-kits takes no other switch");
        options.mode = Mode::ListKits;
        return options;
    }
    if (!quiet)
        return Refused("these switches need /quiet");
    if (options.kit.empty())
        return Refused("/quiet needs /kit");
    if (options.browser.empty())
        return Refused("/quiet needs /browser");
    options.mode = Mode::Quiet;
    return options;
}

std::string QuietOptions::Usage()
{
    return "Usage:\n"
           "  veridock /quiet /kit KIT /browser BROWSER [/user-file FILE] [/report FILE]\n"
           "           [/log FILE] [/norestart]\n"
           "  veridock /list-kits\n"
           "  veridock /?\n"
           "\n"
           "  /quiet          set the computer up without a window\n"
           "  /kit KIT        the kit's id (0-9), as /list-kits prints it\n"
           "  /browser NAME   chrome, edge, firefox, opera or yandex (installed here)\n"
           "  /user-file FILE the CryptoPro form's values and the consent (UTF-8 JSON);\n"
           "                  required by kits that download the CSP\n"
           "  /report FILE    write the run's result as JSON\n"
           "  /log FILE       copy the run's log to FILE as well\n"
           "  /norestart      never restart the computer (always the case; a restart\n"
           "                  an installer asks for ends the run with 3010)\n"
           "  /list-kits      print the kits and browsers of the configuration\n"
           "\n"
           "Exit codes: 0 done; 3010 done, restart required; 1602 cancelled;\n"
           "            1603 failed; 1618 another Veridock run is in progress;\n"
           "            87 bad command line.\n";
}

} // namespace Veridock::QDependent
