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
// a child process takes the open first, so that only what it survives is read in this process,
// where a fault of ours or a later one of the libraries still shows. The child lives on from input
// to input (a fork of this instrumented process per input would cost more than the reading); it is
// made anew after each crash.
class OpenProbe
{
public:
    explicit OpenProbe(std::string file) : file_(std::move(file)) {}

    // True when the open of the file as it is now returns, whatever it answers.
    bool Survives()
    {
        if (pid_ < 0)
            Start();
        const char go = 1;
        char answer = 0;
        if (write(request_, &go, 1) == 1 && read(reply_, &answer, 1) == 1)
            return true;
        close(request_);
        close(reply_);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return false;
    }

private:
    void Start()
    {
        int requests[2];
        int replies[2];
        if (pipe(requests) != 0 || pipe(replies) != 0)
            std::abort();
        signal(SIGPIPE, SIG_IGN); // a probe that died is told by its closed pipe
        pid_ = fork();
        if (pid_ < 0)
            std::abort();
        if (pid_ == 0) {
            close(requests[1]);
            close(replies[0]);
            Serve(requests[0], replies[1]);
        }
        close(requests[0]);
        close(replies[1]);
        request_ = requests[1];
        reply_ = replies[0];
    }

    [[noreturn]] void Serve(int requests, int replies)
    {
        __sanitizer_set_death_callback(nullptr); // a crash is the child's answer, not a finding
        struct sigaction end = {};
        end.sa_handler = [](int) { _exit(1); };
        for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
            sigaction(signal, &end, nullptr);
        char go = 0;
        while (read(requests, &go, 1) == 1) {
            GError* error = nullptr;
            LibmsiDatabase* db = libmsi_database_new(file_.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &error);
            if (db)
                g_object_unref(db);
            if (error)
                g_error_free(error);
            if (write(replies, &go, 1) != 1)
                break;
        }
        _exit(0);
    }

    std::string file_;
    pid_t pid_ = -1;
    int request_ = -1;
    int reply_ = -1;
};

} // namespace

// glib is built without frame pointers: the fast unwinder's stacks of what it allocates end in
// g_malloc, where no suppression can tell libmsi's leaks (lsan.supp) from ours.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& file = Veridock::Fuzz::InputFile(".msi");
    Veridock::Fuzz::WriteInput(file, data, size);
    static OpenProbe probe(file);
    if (!probe.Survives())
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
