// One run of the wizard through the real application, made by a child process of the fault and
// crash tests (a process holds one application object). VERIDOCK_FAULT_ROW names the fault row
// whose page it expects; without it the test is skipped.
#include "FaultRows.h"
#include "WizardDriver.h"
#include "app/Composition.h"

#include "qdependent/Application.h"
#include "qdependent/RemoteLogSender.h"

#include <QWidget>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace Veridock;
using namespace Veridock::Test;
using namespace Veridock::WizardDriver;

namespace {

int g_argc = 1;
char g_name[] = "veridock";
char* g_argv[] = {g_name, nullptr};

std::unique_ptr<httplib::SSLClient> DevServer()
{
    const std::string server = std::getenv("VERIDOCK_E2E_SERVER");
    const size_t colon = server.rfind(':');
    auto client = std::make_unique<httplib::SSLClient>(server.substr(0, colon), std::stoi(server.substr(colon + 1)));
    client->set_ca_cert_path(std::getenv("VERIDOCK_CA_FILE"));
    client->enable_server_certificate_verification(true);
    return client;
}

// How many requests of the path the devserver has seen.
long long Hits(const std::string& path)
{
    auto result = DevServer()->Get(("/devserver/hits?path=" + path).c_str());
    return result && result->status == 200 ? std::stoll(result->body) : -1;
}

// Whether a line the log collector received holds the text.
bool Collected(const std::string& text)
{
    auto result = DevServer()->Get("/devserver/logstash");
    return result && result->status == 200 && result->body.find(text) != std::string::npos;
}

bool Final(const QString& rowText)
{
    return rowText.startsWith(QStringLiteral("Установили")) || rowText.startsWith(QStringLiteral("Нашли")) ||
           rowText.startsWith(QStringLiteral("Не удалось"));
}

// The window takes a click and runs a posted event while the row's transfer is held up.
void ProbeWhileTransferRuns(QWidget* window, const FaultRow& row)
{
    const QString probeRow = QString::fromUtf8(row.probeRow);
    ASSERT_TRUE(WaitFor([&] { return Hits(row.probePath) >= 1 && Shows(window, "stopConfigureButton"); }, 60000))
        << "the faulty transfer did not start";
    ASSERT_FALSE(Final(RowText(window, probeRow))) << RowText(window, probeRow).toStdString();
    ASSERT_TRUE(Click(window, QStringLiteral("stopConfigureButton")));
    // Read at once: another package that ends meanwhile hides the warning, as the page should.
    const QString warning = PopupText(window, "warningPopup");
    ASSERT_TRUE(PostedEventRuns(window));
    EXPECT_FALSE(Final(RowText(window, probeRow))) << "the transfer ended before the window took the click";
    EXPECT_EQ(warning.toStdString(), "Настройка ПК будет остановлена после выполнения текущей операции");
    ASSERT_TRUE(Click(window, QStringLiteral("continueConfigureButton")));
}

} // namespace

TEST(WizardRun, OneRun)
{
    const char* rowName = std::getenv("VERIDOCK_FAULT_ROW");
    if (!rowName)
        GTEST_SKIP() << "a child run of the fault and crash tests";
    const FaultRow& row = FindFaultRow(rowName);
    SCOPED_TRACE(row.name);

    const QDependent::Services services = App::PlatformServices();
    QDependent::Application application(g_argc, g_argv, services, App::WindowMaker(services));
    ASSERT_EQ(application.Init(), 0);
    // Outlives every wait below: the form watch keeps looking until the form shows, which a run
    // that ends before the CSP download never does.
    int formsFilled = 0;
    QWidget* window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = TopLevel(QStringLiteral("MainWindow"))) != nullptr; }, 5000));
    ASSERT_TRUE(ChooseKit(window, kFaultKit));
    ASSERT_TRUE(Click(window, QStringLiteral("startCheckingButton")));

    if (row.outcome == Outcome::NoConfiguration) {
        ASSERT_TRUE(WaitFor([&] { return !PopupText(window, "warningPopup").isEmpty(); }, 60000)) << "no warning";
        EXPECT_EQ(PopupText(window, "warningPopup").toStdString(),
                  "Установите соединение с Интернетом и запустите проверку заново");
        EXPECT_TRUE(Shows(window, "restartCheckingButton"));
        EXPECT_FALSE(Shows(window, "startConfigureButton"));
        // The page still takes a click: the check starts again (a new connection row) and fails the
        // same way, which the row check below waits for.
        ASSERT_TRUE(Click(window, QStringLiteral("restartCheckingButton")));
        EXPECT_TRUE(PostedEventRuns(window));
    } else {
        ASSERT_TRUE(WaitFor(
            [&] { return Shows(window, "startConfigureButton") || Shows(window, "finishConfigureButton"); }, 60000))
            << "the check did not end";
        if (Shows(window, "startConfigureButton")) {
            FillCryptoProFormWhenShown(&formsFilled);
            ASSERT_TRUE(Click(window, QStringLiteral("startConfigureButton")));
            if (*row.probePath)
                ProbeWhileTransferRuns(window, row);
        }
        ASSERT_TRUE(WaitFor([&] { return Shows(window, "finishConfigureButton"); }, 120000))
            << "the set-up did not end";
        EXPECT_EQ(PopupText(window, "infoPopup").toStdString(),
                  row.outcome == Outcome::SetUpDone
                      ? "Компьютер настроен для работы с Крипто ПРО CSP.\nВы можете завершить настройку ПК."
                      : "Не удалось настроить компьютер");
    }
    // The root certificates are set up by a task queued after the packages', so their row may end
    // just after the page shows the end.
    for (const auto& [name, text] : row.rows) {
        const QString rowName = QString::fromStdString(name);
        WaitFor([&] { return RowText(window, rowName).toStdString() == text; }, 20000);
        EXPECT_EQ(RowText(window, rowName).toStdString(), text) << name;
    }
    if (row.rows.empty()) {
        // A run without faults: every row found or set up.
        for (const char* name : {kCspRow, kPluginRow}) {
            const std::string text = RowText(window, QString::fromUtf8(name)).toStdString();
            EXPECT_TRUE(text == std::string("Нашли ") + name || text == std::string("Установили ") + name) << text;
        }
    }
    // Lines still queued when posting goes off get only a few seconds to go out, so the run ends
    // once the collector has this run's first download.
    if (row.down != Down::LogCollector) {
        EXPECT_TRUE(WaitFor([] { return Collected("Veridock::Core::DirectDownloader::DownloadFile"); }, 20000));
    }
    QDependent::EnableRemoteLog(false);
}
