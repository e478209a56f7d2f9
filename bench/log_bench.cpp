// What one Log call costs the caller, next to a bare write-and-flush of the same line, and
// with remote posting on while the collector never answers.
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "qdependent/RemoteLogSender.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const std::string kLine = "Veridock::Core::DirectDownloader::DownloadFile https://127.0.0.1/files/setup.msi: start";

std::filesystem::path BenchFolder()
{
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("veridock-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        Veridock::Core::GlobalSettings::Instance().dataFolder() = path;
        Veridock::Core::OpenLogFile();
        return path;
    }();
    return folder;
}

void BM_Log(benchmark::State& state)
{
    BenchFolder();
    for (auto _ : state)
        Veridock::Core::Log(kLine, Veridock::Core::LogLevel::Trace, true);
}
BENCHMARK(BM_Log);

void BM_BareWriteAndFlush(benchmark::State& state)
{
    std::ofstream stream(BenchFolder() / "bare.txt", std::ios::out | std::ios::trunc);
    const std::string prefix = "[05 March 09:07:03:042 2024] [TRACE] ";
    for (auto _ : state) {
        stream << prefix << kLine << '\n';
        stream.flush();
    }
}
BENCHMARK(BM_BareWriteAndFlush);

// A collector that takes the connection and never says a word: every upload hangs.
int SilentListener()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 1024);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

void BM_LogWithSilentCollector(benchmark::State& state)
{
    BenchFolder();
    static const int port = SilentListener();
    Veridock::Core::GlobalSettings::Instance().logUrl() =
        "https://127.0.0.1:" + std::to_string(port) + "/veridock/logstash/";
    Veridock::QDependent::EnableRemoteLog(true);
    for (auto _ : state)
        Veridock::Core::Log(kLine, Veridock::Core::LogLevel::Trace, true);
    Veridock::QDependent::EnableRemoteLog(false); // after the timed loop: drops the hung queue
}
BENCHMARK(BM_LogWithSilentCollector)->Iterations(20000);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(BenchFolder());
    return 0;
}
