// Posts lines to the log collector through Log() with remote posting on, and waits until the
// collector holds them all: prints the seconds from the first Log call until every line had
// arrived. Fails unless all arrived, each once, in the order they were logged.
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
    for (int poll = 0; poll < 60000 / 5; ++poll) {
        lines = Collected(network, collected);
        if (lines.size() >= count)
            break;
        QThread::msleep(5);
    }
    const auto drained = std::chrono::steady_clock::now();
    Veridock::QDependent::EnableRemoteLog(false);
    std::filesystem::remove_all(folder);
    if (lines.size() != count) {
        std::fprintf(stderr, "the collector holds %d of %d lines\n", static_cast<int>(lines.size()), count);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const QString expected = QString("] collector bench line %1").arg(i);
        if (!lines[i].toString().endsWith(expected)) {
            std::fprintf(stderr, "line %d out of order: %s\n", i, qPrintable(lines[i].toString()));
            return 1;
        }
    }
    const double seconds = std::chrono::duration<double>(drained - start).count();
    const double logging = std::chrono::duration<double>(posted - start).count();
    std::printf("%.6f %.6f\n", seconds, logging);
    return 0;
}
