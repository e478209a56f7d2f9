// One DownloadFile call, timed, with the process's peak memory: bench_download URL FOLDER NAME.
// Prints "SECONDS PEAK_KIB" on success; the CA comes from VERIDOCK_CA_FILE as in the application.
#include "core/DirectDownloader.h"
#include "core/GlobalSettings.h"
#include "core/TextEncoding.h"
#include "platform/Services.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_download URL FOLDER NAME\n");
        return 2;
    }
    using namespace Veridock::Core;
    GlobalSettings::Instance().downloadsFolder() = argv[2];
    long long reports = 0;
    const auto start = std::chrono::steady_clock::now();
    const std::wstring path =
        DirectDownloader::DownloadFile(Veridock::Platform::CoreServices(), argv[1], argv[3], [&](int) { ++reports; });
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (path.empty()) {
        std::fprintf(stderr, "bench_download: the download failed\n");
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.4f %ld %lld\n", elapsed.count(), usage.ru_maxrss, reports);
    return 0;
}
