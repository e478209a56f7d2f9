#include "NginxServer.h"

#include "support/ChildProcess.h"

#include "TestMachine.h"
#include "Tinyproxy.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace Veridock::Test {

namespace {

std::string ReadText(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

} // namespace

NginxServer::NginxServer(const std::filesystem::path& folder, const std::filesystem::path& configFolder,
                         const std::filesystem::path& filesFolder, const std::vector<std::string>& site)
    : folder_(folder), port_(FreeLoopbackPort())
{
    std::vector<std::string> arguments{(SourceDir() / "tests/support/nginx-loopback").string(), folder.string(),
                                       std::to_string(port_), configFolder.string(), filesFolder.string()};
    arguments.insert(arguments.end(), site.begin(), site.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        return;
    }
    // The script becomes nginx; it is ready once its port takes connections.
    for (int i = 0; i < 200 && !Running(); ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        usleep(50000);
    }
}

NginxServer::~NginxServer()
{
    Stop();
}

bool NginxServer::Running() const
{
    if (pid_ <= 0)
        return false;
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client->set_connection_timeout(1);
    // Plain HTTP to a TLS port: nginx answers 400, which shows it is there.
    return static_cast<bool>(client->Get("/"));
}

std::unique_ptr<httplib::SSLClient> NginxServer::Client() const
{
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
    client->set_ca_cert_path(caFile().c_str());
    client->enable_server_certificate_verification(true);
    return client;
}

std::vector<NginxServer::Record> NginxServer::Records() const
{
    std::vector<Record> records;
    std::istringstream lines(ReadText(folder_ / "logs/veridock-lines.log"));
    for (std::string line; std::getline(lines, line);) {
        Record record;
        record.text = line;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        const QJsonObject object = document.object();
        record.parsed = error.error == QJsonParseError::NoError && object.size() == 4 &&
                        object.value("time").isString() && object.value("msec").isDouble() &&
                        object.value("client").isString() && object.value("body").isString();
        record.time = object.value("time").toString().toStdString();
        record.client = object.value("client").toString().toStdString();
        record.body = object.value("body").toString().toStdString();
        records.push_back(record);
    }
    return records;
}

std::string NginxServer::ErrorLog() const
{
    return ReadText(folder_ / "logs/error.log");
}

std::string NginxServer::AccessLog() const
{
    return ReadText(folder_ / "logs/veridock-access.log");
}

int NginxServer::Stop()
{
    return StopChildProcess(pid_);
}

} // namespace Veridock::Test
