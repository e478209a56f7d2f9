// A roll-out morning on one server: WORKSTATIONS simulated workstations at once, each one run
// after the other until SECONDS have passed: a fresh start fetches the configuration through the
// product's downloader, then posts the recorded run's lines (under a GUID of its own) through the
// product's collector connection, one kept-alive connection a run, each line waiting for its answer.
//   bench_fleet BASE_URL RECORDED.json WORKSTATIONS SECONDS [SERVER_PID]
// Prints "RUNS LINES_SENT SECONDS PUT_P99_MS FETCH_P99_MS UNANSWERED_PUTS FAILED_FETCHES PEAK_RSS_KIB
// PEAK_PSS_KIB SERVER_CPU_S": the seconds from the first start until the last run ended, the peak
// resident memory of SERVER_PID with its child processes and the processor time they used meanwhile
// (0 without a pid). A run begun before the time is up ends.
#include "core/DirectDownloader.h"
#include "core/GlobalSettings.h"
#include "platform/Services.h"
#include "qdependent/CollectorConnection.h"
#include "qdependent/TlsTrust.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<QString> RecordedLines(const char* file)
{
    QFile input(file);
    std::vector<QString> lines;
    if (!input.open(QIODevice::ReadOnly))
        return lines;
    for (const QJsonValue& line : QJsonDocument::fromJson(input.readAll()).array())
        lines.push_back(line.toString());
    return lines;
}

// The resident kibibytes of the process and of its children (nginx's master and workers): their
// RSS added up, which counts pages they share (libraries, nginx's shared zones) once for each, and
// their proportional share (PSS), which counts each page once.
struct Memory
{
    long rss = 0;
    long pss = 0;
    double cpuSeconds = 0; // user and system time so far
};

double CpuSeconds(const std::string& statFile)
{
    std::ifstream stream(statFile);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12)
            ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long Field(const std::string& file, const char* name)
{
    std::ifstream stream(file);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind(name, 0) == 0)
            return std::atol(line.c_str() + std::strlen(name));
    return 0;
}

Memory TreeMemory(pid_t root)
{
    Memory total;
    DIR* proc = opendir("/proc");
    if (!proc)
        return total;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        const std::string folder = "/proc/" + std::to_string(pid);
        if (pid <= 0 || (pid != root && Field(folder + "/status", "PPid:") != root))
            continue;
        total.rss += Field(folder + "/status", "VmRSS:");
        total.pss += Field(folder + "/smaps_rollup", "Pss:");
        total.cpuSeconds += CpuSeconds(folder + "/stat");
    }
    closedir(proc);
    return total;
}

double P99Ms(std::vector<double>& seconds)
{
    if (seconds.empty())
        return 0;
    const size_t at = std::min(seconds.size() - 1, seconds.size() * 99 / 100);
    std::nth_element(seconds.begin(), seconds.begin() + static_cast<long>(at), seconds.end());
    return seconds[at] * 1000;
}

struct Tally
{
    std::mutex mutex;
    std::vector<double> puts;
    std::vector<double> fetches;
    long runs = 0;
    long sent = 0;
    long unanswered = 0;
    long failedFetches = 0;
};

void Workstation(int number, const std::string& base, const std::vector<QString>& recorded, Clock::time_point end,
                 Tally& tally)
{
    const QString recordedGuid = QRegularExpression(R"(\] \[([0-9A-F-]{36})\] \[)").match(recorded.front()).captured(1);
    const QUrl collector(QString::fromStdString(base + "/veridock/logstash/"));
    std::vector<double> puts, fetches;
    long runs = 0, sent = 0, unanswered = 0, failedFetches = 0;
    while (Clock::now() < end) {
        const auto fetchStart = Clock::now();
        const std::wstring config = Veridock::Core::DirectDownloader::DownloadFile(
            Veridock::Platform::CoreServices(), base + "/api/resources/download/tavrel-installer-config",
            "config-" + std::to_string(number), {});
        fetches.push_back(std::chrono::duration<double>(Clock::now() - fetchStart).count());
        failedFetches += config.empty();
        const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        Veridock::QDependent::CollectorConnection connection;
        for (const QString& line : recorded) {
            QString text = line;
            text.replace(recordedGuid, guid);
            const auto putStart = Clock::now();
            unanswered += !connection.Put(collector, text.toUtf8(), [] { return false; });
            puts.push_back(std::chrono::duration<double>(Clock::now() - putStart).count());
            ++sent;
        }
        ++runs;
    }
    std::lock_guard<std::mutex> lock(tally.mutex);
    tally.puts.insert(tally.puts.end(), puts.begin(), puts.end());
    tally.fetches.insert(tally.fetches.end(), fetches.begin(), fetches.end());
    tally.runs += runs;
    tally.sent += sent;
    tally.unanswered += unanswered;
    tally.failedFetches += failedFetches;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: bench_fleet BASE_URL RECORDED.json WORKSTATIONS SECONDS [SERVER_PID]\n");
        return 2;
    }
    const std::string base = argv[1];
    const std::vector<QString> recorded = RecordedLines(argv[2]);
    const int workstations = std::atoi(argv[3]);
    const int seconds = std::atoi(argv[4]);
    const pid_t server = argc == 6 ? std::atoi(argv[5]) : 0;
    if (recorded.empty() || workstations <= 0 || seconds <= 0) {
        std::fprintf(stderr, "bench_fleet: no lines in %s, or no workstations or time\n", argv[2]);
        return 2;
    }
    if (!Veridock::QDependent::TrustExtraCertificateAuthority())
        return 1;
    const auto folder = std::filesystem::temp_directory_path() / ("veridock-bench-fleet-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    Veridock::Core::GlobalSettings::Instance().downloadsFolder() = folder;
    // One fetch first: the downloader's library sets itself up once, before any thread uses it.
    if (Veridock::Core::DirectDownloader::DownloadFile(Veridock::Platform::CoreServices(),
                                                       base + "/api/resources/download/tavrel-installer-config",
                                                       "config-first", {})
            .empty()) {
        std::fprintf(stderr, "bench_fleet: the configuration cannot be fetched from %s\n", base.c_str());
        std::filesystem::remove_all(folder);
        return 1;
    }

    Tally tally;
    std::atomic<bool> running{true};
    Memory peak;
    const double cpuBefore = server > 0 ? TreeMemory(server).cpuSeconds : 0;
    double cpuAfter = cpuBefore;
    std::thread sampler([&] {
        while (running && server > 0) {
            const Memory now = TreeMemory(server);
            peak.rss = std::max(peak.rss, now.rss);
            peak.pss = std::max(peak.pss, now.pss);
            cpuAfter = now.cpuSeconds;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> fleet;
    for (int i = 0; i < workstations; ++i)
        fleet.emplace_back(Workstation, i, base, std::cref(recorded), end, std::ref(tally));
    for (std::thread& workstation : fleet)
        workstation.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    running = false;
    sampler.join();
    if (server > 0)
        cpuAfter = TreeMemory(server).cpuSeconds;
    std::filesystem::remove_all(folder);
    std::printf("%ld %ld %.3f %.2f %.2f %ld %ld %ld %ld %.2f\n", tally.runs, tally.sent, elapsed, P99Ms(tally.puts),
                P99Ms(tally.fetches), tally.unanswered, tally.failedFetches, peak.rss, peak.pss, cpuAfter - cpuBefore);
    return 0;
}
