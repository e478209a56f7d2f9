#include "qdependent/Application.h"
#include "qdependent/QuietOptions.h"
#include "qdependent/RemoteLogSender.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

using Veridock::QDependent::QuietOptions;

// The command line is read before any Qt object exists: a deployment tool that got it wrong is
// told so without a window, and Qt never sees (and takes away) switches that are ours.
int RunCommandLine(const QuietOptions& options)
{
    switch (options.mode) {
    case QuietOptions::Mode::Usage:
        std::cout << QuietOptions::Usage();
        return Veridock::QDependent::ExitDone;
    case QuietOptions::Mode::Bad:
        std::cerr << "veridock: " << options.error << "\n\n" << QuietOptions::Usage();
        return Veridock::QDependent::ExitBadCommandLine;
    default:
        // The unattended run and the kit list are not in this build yet. Saying "failed" keeps a
        // deployment tool from counting the workstation as set up, and no window waits for a
        // person who is not there.
        std::cerr << "veridock: this build has no unattended run yet\n";
        return Veridock::QDependent::ExitFailed;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const QuietOptions options = QuietOptions::Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (options.mode != QuietOptions::Mode::Window)
        return RunCommandLine(options);
    try {
        Veridock::QDependent::Application application(argc, argv);
        if (application.Init() != 0)
            return 2;
        const int result = application.exec();
        Veridock::QDependent::EnableRemoteLog(false);
        return result;
    } catch (...) {
        return 1;
    }
}
