// libFuzzer target: any bytes as a Windows Installer package (damaged ones from the seed packages)
// read as the package reader helper reads it: the tables, the reply the installer reads them back
// from, and the cabinets the package names taken out.
#include "FuzzFile.h"

#include "msi/PackageData.h"
#include "msi/PackageReply.h"

#include <libmsi.h>
#include <sanitizer/common_interface_defs.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace WinShim::Msi;

// libmsi's open crashes on some damaged containers (tests/fuzz/findings/README.md). The installer
// reads packages in the helper, where such a crash is its answer 1620 for a damaged package; here
// a child takes the open first, so that only what it survives is read in this process, where a
// fault of ours or a later one of the libraries still shows.
bool OpenSurvives(const std::string& file)
{
    const pid_t pid = fork();
    if (pid < 0)
        std::abort();
    if (pid == 0) {
        __sanitizer_set_death_callback(nullptr); // the crash is the child's answer, not a finding
        struct sigaction end = {};
        end.sa_handler = [](int) { _exit(1); };
        for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
            sigaction(signal, &end, nullptr);
        GError* error = nullptr;
        libmsi_database_new(file.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &error);
        _exit(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& file = Veridock::Fuzz::InputFile(".msi");
    Veridock::Fuzz::WriteInput(file, data, size);
    if (!OpenSurvives(file))
        return 0;
    PackageData package;
    std::string error;
    const ReadResult result = ReadPackage(file, package, error);
    if (result != ReadResult::Ok) {
        if (error.empty())
            std::abort(); // a refused package always says why
        PackageData none;
        std::string carried;
        if (ReadPackageReply(RefusalReply(result, error), none, carried) != result || carried != error)
            std::abort();
        return 0;
    }
    // The installer gets the package whole from the reply.
    const std::string reply = PackageReply(package);
    PackageData back;
    if (ReadPackageReply(reply, back, error) != ReadResult::Ok || PackageReply(back) != reply)
        std::abort();
    const std::filesystem::path folder = std::filesystem::path(Veridock::Fuzz::WorkFolder()) / "cabinet";
    for (const auto& media : package.media) {
        if (media.cabinet.empty())
            continue;
        std::filesystem::create_directories(folder);
        if (!ExtractCabinet(file, media.cabinet, folder.string(), error) && error.empty())
            std::abort();
        std::filesystem::remove_all(folder);
    }
    return 0;
}
