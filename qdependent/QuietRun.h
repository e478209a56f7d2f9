#pragma once

#include "qdependent/QuietOptions.h"
#include "qdependent/Services.h"

#include <string>
#include <vector>

namespace Veridock::QDependent {

// The kits and browsers as an administrator names them on the command line.
struct QuietNames
{
    // The kit code of an id ("0".."9"), or -1.
    static int KitCode(const std::string& id);
    // The wizard's texts of a kit code: the provider's cell and the option chosen in it.
    static std::string KitText(int kitCode);
    // The browser type (Core::WebBrowserType) of an id such as "chrome", or -1 (None). Case is
    // ignored, as on the rest of the command line.
    static int BrowserType(const std::string& id);
    static std::string BrowserId(int type);
};

// The set-up without a window: the configuration, the kit's check, its set-up and the root
// certificates through the same connector and tasks as the wizard, judged as the wizard judges
// (Core::RunOutcome). Progress lines go to standard output. Returns the exit code (QuietExitCode,
// or ExitAlreadyRunning). Builds its own QCoreApplication from argc and argv.
int RunQuiet(int& argc, char** argv, const QuietOptions& options, const Services& services);

// Prints the kits of the current configuration and the browsers it names; 0, or ExitFailed
// when there is no configuration.
int ListKits(int& argc, char** argv, const Services& services);

} // namespace Veridock::QDependent
