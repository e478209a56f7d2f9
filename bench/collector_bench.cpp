// Posts lines to the log collector through Log() with remote posting on, and waits until the
// collector holds them all (or none has come for 20 s): prints the seconds from the first Log call
// until the last line arrived, the seconds the Log calls took and how many lines arrived. Fails
// unless all arrived; lines that arrived out of the order they were logged fail at once.
//   bench_collector BASE_URL LINES [close]
// With "close", posting is switched off right after the last Log call, as at the end of a run whose
// window was closed: prints the seconds that took and how many lines the collector then holds.
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "qdependent/RemoteLogSender.h"
#include "qdependent/TlsTrust.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "close")) {
        std::fprintf(stderr, "usage: bench_collector BASE_URL LINES [close]\n");
        return 2;
    }
    const std::string base = argv[1];
    const int count = std::stoi(argv[2]);
    const bool closeAtOnce = argc == 4;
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
    for (int i = 0; i < count; ++i)
        Veridock::Core::Log("collector bench line " + std::to_string(i), Veridock::Core::LogLevel::Trace, true);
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
    int next = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString text = lines[i].toString();
        const int number = text.mid(text.lastIndexOf(' ') + 1).toInt();
        if (!text.contains("] collector bench line ") || number < next) {
            std::fprintf(stderr, "line %d out of order: %s\n", i, qPrintable(text));
            return 1;
        }
        next = number + 1;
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
