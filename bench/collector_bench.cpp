// Posts lines to the log collector through Log() with remote posting on, and waits until the
// collector holds them all (or none has come for 20 s): prints the seconds from the first Log call
// until the last line arrived, the seconds the Log calls took and how many lines arrived. Fails
// unless all arrived; lines that arrived out of the order they were logged fail at once.
//   bench_collector BASE_URL LINES|RECORDED.json [close]
// A .json file in place of a count holds the lines a collector received in a recorded run (its
// read-back form); their levels and texts are logged again, under this run's prefix.
// With "close", posting is switched off right after the last Log call, as at the end of a run whose
// window was closed: prints the seconds that took and how many lines the collector then holds.
// "replay-close" logs a recorded run's records at the pace they were recorded, then does the same.
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "qdependent/RemoteLogSender.h"
#include "qdependent/TlsTrust.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QJsonArray Collected(QNetworkAccessManager& network, const QString& url)
{
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return QJsonDocument::fromJson(body).array();
}

struct Record
{
    Veridock::Core::LogLevel level;
    std::string text;
    std::chrono::milliseconds at{0}; // since the first record, for a recorded run
};

std::vector<Record> Records(const std::string& countOrFile)
{
    std::vector<Record> records;
    if (countOrFile.size() < 5 || countOrFile.compare(countOrFile.size() - 5, 5, ".json") != 0) {
        for (int i = 0, count = std::stoi(countOrFile); i < count; ++i)
            records.push_back({Veridock::Core::LogLevel::Trace, "collector bench line " + std::to_string(i)});
        return records;
    }
    std::chrono::milliseconds firstAt{0};
    QFile file(QString::fromStdString(countOrFile));
    if (!file.open(QIODevice::ReadOnly))
        return records;
    static const QRegularExpression remote(
        R"(^\[\d+ \S+ (\d+):(\d+):(\d+):(\d+) \d+\] \[([A-Z]+)\] \[[^\]]*\] \[[^\]]*\] (.*)$)",
        QRegularExpression::DotMatchesEverythingOption);
    static const char* const levels[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    for (const QJsonValue& line : QJsonDocument::fromJson(file.readAll()).array()) {
        const QRegularExpressionMatch match = remote.match(line.toString());
        if (!match.hasMatch())
            continue;
        int level = 0;
        while (level < 5 && match.captured(5) != levels[level])
            ++level;
        const std::chrono::milliseconds at{
            ((match.captured(1).toLongLong() * 60 + match.captured(2).toLongLong()) * 60 +
             match.captured(3).toLongLong()) *
                1000 +
            match.captured(4).toLongLong()};
        records.push_back({static_cast<Veridock::Core::LogLevel>(level), match.captured(6).toStdString(),
                           records.empty() ? std::chrono::milliseconds(0) : at - firstAt});
        if (records.size() == 1)
            firstAt = at;
    }
    return records;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string mode = argc == 4 ? argv[3] : "";
    if (argc != 3 && !(argc == 4 && (mode == "close" || mode == "replay-close"))) {
        std::fprintf(stderr, "usage: bench_collector BASE_URL LINES|RECORDED.json [close|replay-close]\n");
        return 2;
    }
    const std::string base = argv[1];
    const std::vector<Record> records = Records(argv[2]);
    const int count = static_cast<int>(records.size());
    if (count == 0) {
        std::fprintf(stderr, "no lines to log from %s\n", argv[2]);
        return 2;
    }
    const bool closeAtOnce = argc == 4;
    const bool replay = mode == "replay-close";
    const auto folder =
        std::filesystem::temp_directory_path() / ("veridock-bench-collector-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto& settings = Veridock::Core::GlobalSettings::Instance();
    settings.dataFolder() = folder;
    Veridock::Core::OpenLogFile();
    if (!Veridock::QDependent::TrustExtraCertificateAuthority())
        return 1;
    settings.logUrl() = base + "/veridock/logstash/";
    Veridock::QDependent::EnableRemoteLog(true);

    const auto start = std::chrono::steady_clock::now();
    for (const Record& record : records) {
        if (replay)
            std::this_thread::sleep_until(start + record.at);
        Veridock::Core::Log(record.text, record.level, true);
    }
    const auto posted = std::chrono::steady_clock::now();

    QNetworkAccessManager network;
    const QString collected = QString::fromStdString(base + "/devserver/logstash");
    if (closeAtOnce) {
        Veridock::QDependent::EnableRemoteLog(false);
        const double closing = std::chrono::duration<double>(std::chrono::steady_clock::now() - posted).count();
        std::filesystem::remove_all(folder);
        std::printf("%.6f %d\n", closing, static_cast<int>(Collected(network, collected).size()));
        return 0;
    }
    QJsonArray lines;
    // Waits for every line, or until none has come for a while: on a lossy link a line can be lost.
    auto lastGrowth = std::chrono::steady_clock::now();
    auto drained = lastGrowth;
    while (std::chrono::steady_clock::now() - lastGrowth < std::chrono::seconds(20)) {
        const int before = lines.size();
        lines = Collected(network, collected);
        if (lines.size() > before) {
            lastGrowth = std::chrono::steady_clock::now();
            drained = lastGrowth;
        }
        if (lines.size() >= count)
            break;
        QThread::msleep(5);
    }
    Veridock::QDependent::EnableRemoteLog(false);
    std::filesystem::remove_all(folder);
    // Lines that arrived come in the order they were logged, each once, whether or not some were lost.
    size_t next = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const std::string text = lines[i].toString().toStdString();
        auto sent = [&text](const Record& record) {
            const std::string ending = "] " + record.text;
            return text.size() > ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
        };
        while (next < records.size() && !sent(records[next]))
            ++next;
        if (next == records.size()) {
            std::fprintf(stderr, "line %d out of order: %s\n", i, text.c_str());
            return 1;
        }
        ++next;
    }
    const double seconds = std::chrono::duration<double>(drained - start).count();
    const double logging = std::chrono::duration<double>(posted - start).count();
    std::printf("%.6f %.6f %d\n", seconds, logging, static_cast<int>(lines.size()));
    if (lines.size() != count) {
        std::fprintf(stderr, "the collector holds %d of %d lines\n", static_cast<int>(lines.size()), count);
        return 1;
    }
    return 0;
}
