#include "qdependent/QuietRun.h"

#include "qdependent/CoreConnector.h"
#include "qdependent/QuietAnswers.h"
#include "qdependent/QuietReport.h"
#include "qdependent/QuietUserFile.h"
#include "qdependent/RemoteLogSender.h"
#include "qdependent/RunStartup.h"

#include "resources/Resources.h"

#include "core/BrowserCatalog.h"
#include "core/Configuration.h"
#include "core/GlobalSettings.h"
#include "core/KitCatalog.h"
#include "core/Log.h"
#include "core/Package.h"
#include "core/RunLock.h"
#include "core/RunOutcome.h"
#include "core/RunProgress.h"
#include "core/UserQuestions.h"
#include "core/WebBrowser.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace Veridock::QDependent {

namespace {

const char* const Context = "Veridock::QDependent::QuietRun";

using Core::GlobalSettings;
using Core::Status;

// A line for the console that started the program (standard output; on Windows the parent's
// console, attached at the entry).
void Say(const std::string& line)
{
    std::cout << "veridock: " << line << std::endl;
}

void Record(const std::string& text, Core::LogLevel level)
{
    Core::Log(std::string(Context) + ": " + text, level, true);
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string BrowserText(int type)
{
    const Core::BrowserRow* row = Core::BrowserCatalog::Find(static_cast<Core::WebBrowserType>(type));
    return row ? row->text : "";
}

// The window-less process: the application object, the shared worker, and on the way out remote
// logging flushed and the worker stopped while the application object still exists (as the
// wizard's Application does).
class Session
{
public:
    Session(int& argc, char** argv, const Services& services) : application(argc, argv), services(services)
    {
        Resources::Init();
        GlobalSettings::Instance().worker()->Start();
    }
    ~Session()
    {
        EnableRemoteLog(false);
        GlobalSettings::Instance().worker()->Stop();
        RemoveDownloadsFolder(services.core);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    QCoreApplication application;
    const Services& services;
};

void StartRunLog(const Services& services)
{
    OpenRunLog(services.core, TakeSystemIdentity(services.core));
    StartRemoteLogging(services.core);
}

int ExitCodeOf(const Core::RunOutcome& outcome)
{
    switch (outcome.verdict()) {
    case Core::RunOutcome::Verdict::Declined:
        return ExitCancelled;
    case Core::RunOutcome::Verdict::Failed:
        return ExitFailed;
    case Core::RunOutcome::Verdict::Succeeded:
        break;
    }
    // No reboot ever comes from us (the /norestart of deployment tools is how we always are); the
    // code tells the tool that one is due.
    return outcome.restartNeeded().empty() ? ExitDone : ExitRestartRequired;
}

// One run, driven by the connector's signals on the application's thread.
class Runner
{
public:
    Runner(const QuietOptions& options, int kitCode, const Services& services)
        : options(options), kitCode(kitCode), services(services)
    {
        report.kit = options.kit;
        report.kitText = QuietNames::KitText(kitCode);
        report.browser = Lower(options.browser);
        const int type = QuietNames::BrowserType(options.browser);
        report.browserText = BrowserText(type);
        report.runGuid = GlobalSettings::Instance().guid();
        report.configurationSource = GlobalSettings::Instance().configurationUrl();
    }

    void Start()
    {
        Record("kit " + options.kit + " (" + report.kitText + "), browser " + report.browser, Core::LogLevel::Info);
        std::optional<Core::CspUser> cspUser;
        if (!TakeBrowser() || !TakeUserFile(cspUser))
            return;
        connector = CoreConnector::Create(nullptr, services, std::make_shared<QuietAnswers>(cspUser));
        CoreConnector* source = connector.get();
        QObject::connect(source, &CoreConnector::CfgDownloaded, source, [this] { OnConfiguration(); });
        QObject::connect(source, &CoreConnector::PkgStatusUpdated, source,
                         [this](const QString& name, MetaTypes::CoreStatus status, int percent) {
                             OnStatus(name.toStdString(), status, percent);
                         });
        QObject::connect(source, &CoreConnector::PkgsChecked, source, [this](bool) { OnChecked(); });
        QObject::connect(source, &CoreConnector::RootCertsInstalled, source,
                         [this](bool installed) { OnRootCerts(installed); });
        QObject::connect(source, &CoreConnector::PkgsConfigured, source, [this](bool) { OnConfigured(); });
        QObject::connect(source, &CoreConnector::RunDeclined, source,
                         [this](const QString& name) { OnDeclined(name.toStdString()); });
        Say("downloading the configuration from " + report.configurationSource);
        connector->DownloadCfg();
    }

    // The run's end: the code, the report and the last record; the event loop ends with it.
    void Finish(int code, const std::string& reason)
    {
        if (finished)
            return;
        finished = true;
        report.finalCode = code;
        report.reason = reason;
        const Core::RunOutcome outcome = connector ? connector->Outcome() : Core::RunOutcome();
        for (const Core::RunProgress::Package& package : progress.packages()) {
            QuietReport::Package entry;
            entry.name = package.name;
            entry.mandatory = package.mandatory;
            entry.foundBefore = package.foundBefore;
            entry.action = Core::RunProgress::ActionText(package.action);
            entry.foundAfter = package.foundAfter;
            const auto result = outcome.installerResults().find(package.name);
            if (result != outcome.installerResults().end())
                entry.installerResult = result->second;
            report.packages.push_back(entry);
        }
        report.restartRequiredBy = outcome.restartNeeded();
        if (!reason.empty())
            Say("failed: " + reason);
        Record("finished with " + std::to_string(code) + (reason.empty() ? "" : ": " + reason),
               code == ExitDone || code == ExitRestartRequired ? Core::LogLevel::Info : Core::LogLevel::Error);
        QCoreApplication::exit(code);
    }

    const QuietReport& Report() const { return report; }
    void Release() { connector.reset(); }

private:
    // The browser must be on this computer: the wizard only offers those that are.
    bool TakeBrowser()
    {
        const int type = QuietNames::BrowserType(options.browser);
        std::unique_ptr<Core::WebBrowser> browser = Core::Services::Make(services.core.webBrowser);
        if (!browser || !browser->Init(type)) {
            Finish(ExitFailed, "the browser \"" + report.browserText + "\" is not installed on this computer");
            return false;
        }
        GlobalSettings::Instance().defaultBrowser() = std::move(browser);
        return true;
    }

    // The form's answer from the user file, when the run has one.
    bool TakeUserFile(std::optional<Core::CspUser>& cspUser)
    {
        if (options.userFile.empty())
            return true;
        const QuietUserFile file = QuietUserFile::Read(options.userFile);
        switch (file.status) {
        case QuietUserFile::Status::Invalid:
            Finish(ExitFailed, "the user file \"" + options.userFile + "\": " + file.error);
            return false;
        case QuietUserFile::Status::Declined:
            // The form is answered with no data, as a user who closes it: the run is declined there.
            cspUser = Core::CspUser{};
            Record("the user file refuses the consent", Core::LogLevel::Info);
            return true;
        case QuietUserFile::Status::Consented:
            cspUser = file.user;
            return true;
        }
        return true;
    }

    void OnConfiguration()
    {
        const std::shared_ptr<Core::Configuration> configuration = connector->GetCfg();
        if (!configuration)
            return Finish(ExitFailed, "no configuration: the server could not be reached or its answer was refused");
        const Core::Configuration::Packages packages = configuration->PackagesOfKit(kitCode);
        if (packages.empty())
            return Finish(ExitFailed, "the configuration has no packages for kit " + options.kit);
        std::vector<Core::RunProgress::Package> entries;
        for (const std::shared_ptr<Core::Package>& package : packages) {
            Core::RunProgress::Package entry;
            entry.name = package->guiName();
            entry.mandatory = package->mandatoryDelivery();
            entries.push_back(entry);
        }
        progress.BeginCheck(std::move(entries));
        for (const std::shared_ptr<Core::Package>& package : packages) {
            // The distribution comes only through the vendor's form; nothing of the kit is
            // fetched when nobody has answered it.
            if (package->traits().needsVendorForm && options.userFile.empty())
                return Finish(ExitFailed, "kit " + options.kit + " downloads \"" + package->guiName() +
                                              "\", whose form needs the answers of /user-file");
        }
        Say("configuration received; checking kit " + options.kit + " (" + report.kitText + ")");
        checking = true;
        connector->SetKit(kitCode);
        connector->CheckPackages();
    }

    void OnStatus(const std::string& name, Status status, int percent)
    {
        const bool check = progress.phase() == Core::RunProgress::Phase::Check;
        const Core::RunProgress::Package* package = progress.Apply(name, status, percent);
        if (!package)
            return;
        if (check) {
            Say(name + (package->foundBefore == true ? ": found" : ": not found"));
            return;
        }
        std::string& last = said[name];
        using Action = Core::RunProgress::Action;
        if (status == Status::Downloading) {
            // Each step of the transfer is said once: its start, and the installer taking over.
            if (package->action == Action::Downloading || package->action == Action::Installing) {
                const std::string downloading = name + ": downloading";
                const std::string installing = name + ": installing";
                if (last.empty())
                    Say(last = downloading);
                if (package->action == Action::Installing && last != installing)
                    Say(last = installing);
            }
            return;
        }
        if (status == Status::Installing)
            return;
        // The re-check after an executable installer repeats what was said.
        const std::string line = name + ": " + Core::RunProgress::ActionText(package->action) +
                                 (package->foundAfter == false ? ", not there afterwards" : "");
        if (last != line)
            Say(last = line);
    }

    void OnChecked()
    {
        if (!checking)
            return;
        // As the wizard goes on from its check: everything is set up, configured or installed.
        checking = false;
        progress.BeginSetUp();
        Say("setting up");
        connector->InstallAndConfigure();
    }

    void OnRootCerts(bool installed)
    {
        const std::shared_ptr<Core::Configuration> configuration = connector->GetCfg();
        if (installed && configuration)
            report.rootCertificatesAdded = configuration->machineRootCertsToAdd();
        Say(installed ? "root certificates installed" : "root certificates NOT installed");
    }

    void OnConfigured()
    {
        const Core::RunOutcome outcome = connector->Outcome();
        const int code = ExitCodeOf(outcome);
        std::string reason;
        if (code == ExitFailed) {
            for (const std::string& name : outcome.failedMandatory())
                reason += (reason.empty() ? "mandatory packages missing: \"" : ", \"") + name + "\"";
            if (reason.empty())
                reason = "the root certificates were not installed";
        }
        if (code == ExitRestartRequired)
            Say("done; the computer must be restarted");
        else if (code == ExitDone)
            Say("done");
        Finish(code, reason);
    }

    void OnDeclined(const std::string& name)
    {
        Finish(ExitCancelled, "the user file refuses the consent that \"" + name + "\" needs");
    }

    const QuietOptions options;
    const int kitCode;
    const Services& services;
    std::shared_ptr<CoreConnector> connector;
    QuietReport report;
    Core::RunProgress progress;
    std::map<std::string, std::string> said; // package name -> its last progress line
    bool checking = false;
    bool finished = false;
};

void WriteReport(const QuietOptions& options, const QuietReport& report)
{
    if (options.report.empty())
        return;
    std::string error;
    if (!report.Write(options.report, error)) {
        Record("the report \"" + options.report + "\" could not be written: " + error, Core::LogLevel::Error);
        std::cerr << "veridock: the report could not be written: " << error << "\n";
    }
}

// After the last record: the copy holds the whole run.
void CopyLog(const QuietOptions& options)
{
    if (options.log.empty())
        return;
    std::ifstream source(Core::LogFilePath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    std::string error;
    if (!source.good() && !source.eof())
        error = "the log file could not be read";
    else if (!WriteFileAtomically(options.log, bytes, error))
        error = "\"" + options.log + "\": " + error;
    if (!error.empty())
        std::cerr << "veridock: the log could not be copied: " << error << "\n";
}

// Checked before anything runs: a kit or browser we cannot name is a wrong command line.
bool NamesKnown(const QuietOptions& options, int& kitCode)
{
    kitCode = QuietNames::KitCode(options.kit);
    std::string error;
    if (kitCode < 0)
        error = "unknown kit \"" + options.kit + "\"";
    else if (QuietNames::BrowserType(options.browser) < 0)
        error = "unknown browser \"" + options.browser + "\"";
    if (error.empty())
        return true;
    std::cerr << "veridock: " << error << "\n\n" << QuietOptions::Usage();
    return false;
}

} // namespace

int QuietNames::KitCode(const std::string& id)
{
    const Core::KitRow* kit = Core::KitCatalog::FindById(id);
    return kit ? kit->code : -1;
}

std::string QuietNames::KitText(int kitCode)
{
    return Core::KitCatalog::KitText(kitCode);
}

int QuietNames::BrowserType(const std::string& id)
{
    const Core::BrowserRow* row = Core::BrowserCatalog::FindById(id);
    return row ? static_cast<int>(row->type) : -1;
}

std::string QuietNames::BrowserId(int type)
{
    const Core::BrowserRow* row = Core::BrowserCatalog::Find(static_cast<Core::WebBrowserType>(type));
    return row && Core::BrowserCatalog::Offered(*row) ? row->id : "";
}

int RunQuiet(int& argc, char** argv, const QuietOptions& options, const Services& services)
{
    int kitCode = -1;
    if (!NamesKnown(options, kitCode))
        return ExitBadCommandLine;
    Session session(argc, argv, services);

    Core::RunLock::State lockState = Core::RunLock::State::Failed;
    const std::unique_ptr<Core::RunLock> lock =
        services.core.runLock ? services.core.runLock(lockState) : std::unique_ptr<Core::RunLock>();
    if (lockState == Core::RunLock::State::Busy) {
        // Nothing of this run is started: no log, no download; only the answer.
        QuietReport report;
        report.kit = options.kit;
        report.kitText = QuietNames::KitText(kitCode);
        report.browser = Lower(options.browser);
        report.browserText = BrowserText(QuietNames::BrowserType(options.browser));
        report.finalCode = ExitAlreadyRunning;
        report.reason = "another Veridock run is in progress";
        Say("failed: " + report.reason);
        WriteReport(options, report);
        return ExitAlreadyRunning;
    }

    StartRunLog(services);
    if (lockState == Core::RunLock::State::Failed)
        Record("the single-run lock could not be taken; the run goes on without it", Core::LogLevel::Warn);
    Runner runner(options, kitCode, services);
    // Started inside the event loop, so that an early end can end the loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&runner] { runner.Start(); }, Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    runner.Release();
    // Nothing of the run may go on once its lock is let go at the end of this function.
    GlobalSettings::Instance().worker()->Stop();
    WriteReport(options, runner.Report());
    // Remote logging's last records, then the copy of the whole log.
    EnableRemoteLog(false);
    CopyLog(options);
    // While the lock is held: the next run may already be waiting to make its own folder there.
    RemoveDownloadsFolder(services.core);
    return code;
}

int ListKits(int& argc, char** argv, const Services& services)
{
    Session session(argc, argv, services);
    StartRunLog(services);
    std::shared_ptr<CoreConnector> connector =
        CoreConnector::Create(nullptr, services, std::make_shared<QuietAnswers>(std::nullopt));
    QObject::connect(connector.get(), &CoreConnector::CfgDownloaded, connector.get(),
                     [] { QCoreApplication::exit(0); });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&connector] { connector->DownloadCfg(); }, Qt::QueuedConnection);
    QCoreApplication::exec();
    const std::shared_ptr<Core::Configuration> configuration = connector->GetCfg();
    connector.reset();
    if (!configuration) {
        std::cerr << "veridock: no configuration: the server could not be reached or its answer was refused\n";
        return ExitFailed;
    }
    std::cout << "Kits (/kit):\n";
    for (const Core::KitRow& kit : Core::KitCatalog::Kits()) {
        const int code = kit.code;
        const Core::Configuration::Packages packages = configuration->PackagesOfKit(code);
        if (packages.empty())
            continue;
        std::string names;
        for (const std::shared_ptr<Core::Package>& package : packages)
            names += (names.empty() ? "" : ", ") + package->guiName();
        std::cout << "  " << kit.id << "  " << QuietNames::KitText(code) << ": " << names << "\n";
    }
    std::cout << "Browsers (/browser):\n";
    for (const Core::WebBrowserEntry& entry : configuration->webBrowsers()) {
        const int type = static_cast<int>(entry.type);
        const std::string id = QuietNames::BrowserId(type);
        if (id.empty())
            continue;
        std::unique_ptr<Core::WebBrowser> browser = Core::Services::Make(services.core.webBrowser);
        const bool installed = browser && browser->Init(type);
        std::cout << "  " << id << "  " << BrowserText(type) << (installed ? "" : " (not installed here)") << "\n";
    }
    return ExitDone;
}

} // namespace Veridock::QDependent
