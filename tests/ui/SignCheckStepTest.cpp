// The signature-check step of the wizard page, in the whole window over scripted packages: the
// third step, the certificates the search delivers, and the page opened in the chosen browser.
#include "ScreenHarness.h"
#include "ScreenScenarios.h"

#include "branch/CheckPCScreen.h"
#include "branch/MainWindow.h"
#include "branch/SignCheckWidget.h"
#include "branch/StepProgressWidget.h"
#include "core/GlobalSettings.h"
#include "qdependent/RemoteLogSender.h"

#include "integration/TestMachine.h"
#include "support/LogCapture.h"
#include "support/RecordingBrowser.h"
#include "support/RecordingSink.h"

#include "support/PlatformServices.h"

#include <QElapsedTimer>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

using namespace Veridock;
using namespace std::chrono_literals;
namespace VT = Veridock::Test;
using VT::WaitFor;

namespace {

VT::LogCapture& Log()
{
    static VT::LogCapture capture;
    return capture;
}

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HasRecord(const std::string& level, const std::string& text)
{
    const std::vector<std::string> records = Log().Records(level);
    return std::find(records.begin(), records.end(), text) != records.end();
}

// The window with every package of kit 1 present, checked to its end, and the chosen browser a
// recording one.
struct SignCheckPage
{
    SignCheckPage() : window(harness.connector), page{&window, harness}
    {
        VT::AddKitOnePackages(harness, true);
        chosen = browser;
        window.Init();
        window.show();
        screen = window.findChild<Branch::CheckPCScreen*>();
    }
    ~SignCheckPage()
    {
        chosen = nullptr;
        QDependent::EnableRemoteLog(false);
    }
    bool CheckDone()
    {
        return page.Click("startCheckingButton") && WaitFor([&] { return page.Shows("checkSign"); });
    }
    void SetPage(const std::string& url) { harness.connector->GetCfg()->setBrowserCheckSignUrl(url); }
    QLabel* Label(const char* name) { return window.findChild<QLabel*>(QString::fromLatin1(name)); }
    std::string Text(const char* name) { return Label(name)->text().toStdString(); }
    Branch::SignCheckWidget* Certs() { return window.findChild<Branch::SignCheckWidget*>(); }
    bool SearchDone()
    {
        return WaitFor([&] { return Certs() && !Certs()->Searching(); });
    }

    VT::ScreenHarness harness;
    Branch::MainWindow window{harness.connector};
    VT::PageDriver page;
    Branch::CheckPCScreen* screen = nullptr;
    std::shared_ptr<Core::WebBrowser>& chosen = Core::GlobalSettings::Instance().defaultBrowser();
    std::shared_ptr<VT::RecordingBrowser> browser = std::make_shared<VT::RecordingBrowser>();
};

} // namespace

// "Проверить ЭП" takes the third step: the title, the three-step indicator, the certificates the
// search finds (none on the test's machine), and after the wait the configured page in the chosen
// browser; the page can be opened again, and the wizard can still be finished.
TEST(SignCheckStep, ThirdStepListsCertificatesAndOpensThePageAfterTheWait)
{
    Log().NewLines();
    SignCheckPage p;
    ASSERT_TRUE(p.CheckDone());
    p.SetPage("https://sign.veridock.example/check?doc=Иванов");
    EXPECT_EQ(p.screen->CurrentRedirectDelay(), 7000ms) << "the user waits seven seconds";
    p.screen->SetRedirectDelayForTests(1000ms);

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(p.page.Click("checkSign"));
    EXPECT_NE(p.Label("headerTitleLabel")->text().toStdString().find("Шаг 3/3: Проверка ЭП"), std::string::npos);
    EXPECT_EQ(p.Text("headerDescriptionLabel"),
              "Для проверки корректности установки сертификата ЭП и выполнения\nтестового подписания документа вы "
              "будете перенаправлены на страницу\nв браузере через 7 секунд");
    EXPECT_TRUE(p.page.Shows("finishConfigureButton")) << "a way to finish stays";
    EXPECT_TRUE(p.page.Shows("openCheckPageButton"));
    EXPECT_FALSE(p.page.Shows("checkSign"));
    EXPECT_FALSE(p.window.findChild<QWidget*>("pkgStatusFrame")->isVisible());
    auto* steps = p.window.findChild<Branch::StepProgressWidget*>();
    EXPECT_TRUE(steps->ThirdStepShown());
    EXPECT_EQ(steps->CurrentStep(), 2);
    EXPECT_EQ(steps->StateOf(1), Branch::StepProgressWidget::Done);
    EXPECT_EQ(steps->StateOf(2), Branch::StepProgressWidget::Current);

    ASSERT_TRUE(p.SearchDone());
    EXPECT_EQ(p.Text("certsStatusLabel"), "Сертификаты с закрытым ключом не найдены");
    EXPECT_TRUE(p.Label("noCertsHintLabel")->isVisible());
    EXPECT_TRUE(p.browser->opened.empty()) << "opened before the wait was over";
    EXPECT_TRUE(HasRecord("WARN", "Veridock::Branch::CheckPCScreen::SignCheck: 0 certs with a private key"));

    ASSERT_TRUE(WaitFor([&] { return !p.browser->opened.empty(); }, 10000));
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(
        p.browser->opened,
        std::vector<std::string>{"\"https://sign.veridock.example/check?doc=%D0%98%D0%B2%D0%B0%D0%BD%D0%BE%D0%B2\""});
    EXPECT_EQ(p.Text("infoPopup"), "Страница проверки ЭП открыта в браузере.\nЕсли она не появилась, нажмите "
                                   "«Открыть страницу проверки».");
    EXPECT_TRUE(p.Label("infoPopup")->isVisible());
    // The wait is over: the description no longer counts seconds.
    EXPECT_EQ(p.Text("headerDescriptionLabel"),
              "Для проверки корректности установки сертификата ЭП и выполнения\nтестового подписания документа "
              "перейдите на страницу проверки\nв браузере");
    EXPECT_TRUE(HasRecord("TRACE", "Veridock::Branch::CheckPCScreen::SignCheck: start"));
    EXPECT_TRUE(HasRecord("TRACE", "Veridock::Branch::CheckPCScreen::SignCheck: the page opens in 1 s"));
    EXPECT_TRUE(HasRecord("TRACE", "Veridock::Branch::CheckPCScreen::SignCheck: successful"));

    ASSERT_TRUE(p.page.Click("openCheckPageButton"));
    EXPECT_EQ(p.browser->opened.size(), 2u);
    QTest::qWait(1200);
    EXPECT_EQ(p.browser->opened.size(), 2u) << "the page opens once by itself";
    EXPECT_TRUE(p.page.Shows("finishConfigureButton"));
}

// What the search delivers is listed: who the certificate belongs to, who issued it, its last day
// and where its key lives; a later search replaces the list.
TEST(SignCheckStep, CertificatesShowWhereTheirKeysLive)
{
    SignCheckPage p;
    ASSERT_TRUE(p.CheckDone());
    p.screen->SetRedirectDelayForTests(10min);
    ASSERT_TRUE(p.page.Click("checkSign"));
    ASSERT_TRUE(p.SearchDone());
    Log().NewLines();
    auto sink = std::make_shared<Veridock::Test::RecordingSink>();
    const std::shared_ptr<Core::RemoteLogSink> previous = Core::SetRemoteLogSink(sink);
    emit p.harness.connector->CertsFound(VT::SampleCerts());
    Core::SetRemoteLogSink(previous);

    EXPECT_EQ(p.Text("certsStatusLabel"), "Найдены сертификаты с закрытым ключом: 2");
    EXPECT_FALSE(p.Label("noCertsHintLabel")->isVisible());
    const QList<QWidget*> cards = p.Certs()->findChildren<QWidget*>("certCard");
    ASSERT_EQ(cards.size(), 2);
    const std::vector<std::vector<std::string>> expected = {
        {"Иванов Иван Иванович", "Издатель: Тестовый УЦ Веридок", "Действителен до: 31.12.2027",
         "Ключ: носитель «Virtual PCD 00 00», контейнер «3F2A9C71»"},
        {"ООО «Ромашка»", "Издатель: Тестовый УЦ Веридок", "Действителен до: 1.3.2027",
         "Ключ: контейнер «le-romashka-2026»"},
    };
    for (int i = 0; i < cards.size(); ++i) {
        std::vector<std::string> texts;
        for (const char* name : {"subjectLabel", "issuerLabel", "validToLabel", "keyLabel"})
            texts.push_back(cards[i]->findChild<QLabel*>(name)->text().toStdString());
        EXPECT_EQ(texts, expected[static_cast<size_t>(i)]);
        EXPECT_TRUE(cards[i]->isVisible());
    }
    EXPECT_TRUE(HasRecord("TRACE", "Veridock::Branch::CheckPCScreen::SignCheck: 2 certs with a private key: "
                                   "\"Иванов Иван Иванович\" (\\\\.\\Virtual PCD 00 00\\3F2A9C71), \"ООО «Ромашка»\" "
                                   "(le-romashka-2026)"));
    // The collector gets the count; holders' names and containers stay in the local log.
    ASSERT_EQ(sink->lines.size(), 1u);
    const std::string counted = "] Veridock::Branch::CheckPCScreen::SignCheck: 2 certs with a private key";
    const std::string& posted = sink->lines[0];
    EXPECT_TRUE(posted.size() > counted.size() &&
                posted.compare(posted.size() - counted.size(), counted.size(), counted) == 0)
        << posted;
    for (const char* personal : {"Иванов", "Ромашка", "3F2A9C71", "le-romashka-2026", "Virtual PCD"})
        EXPECT_EQ(posted.find(personal), std::string::npos) << personal;

    emit p.harness.connector->CertsFound({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(p.Certs()->findChildren<QWidget*>("certCard").isEmpty());
    EXPECT_EQ(p.Text("certsStatusLabel"), "Сертификаты с закрытым ключом не найдены");
}

// Every way the page cannot be opened tells the user what to do, keeps the step and its buttons,
// and is on record.
TEST(SignCheckStep, AFailureToOpenSaysWhatToDo)
{
    const struct
    {
        const char* url;
        bool hasBrowser;
        bool starts;
        const char* warning;
        size_t attempts;
    } cases[] = {
        {"https://sign.veridock.example/check", true, false,
         "Не удалось запустить браузер. Откройте страницу проверки ЭП вручную:\nhttps://sign.veridock.example/check",
         1},
        {"https://sign.veridock.example/check", false, true,
         "Браузер не выбран. Откройте страницу проверки ЭП в браузере вручную:\nhttps://sign.veridock.example/check",
         0},
        {"", true, true, "Не удалось открыть страницу проверки ЭП: сервер настроек не сообщил её адрес.", 0},
        {"https://sign.veridock.example/\" --renderer-cmd-prefix=calc.exe", true, true,
         "Не удалось открыть страницу проверки ЭП: её адрес в настройках неверен.", 0},
    };
    // One window at the third step; each case changes the page or the browser and asks again.
    SignCheckPage p;
    ASSERT_TRUE(p.CheckDone());
    p.screen->SetRedirectDelayForTests(10min);
    ASSERT_TRUE(p.page.Click("checkSign"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        p.SetPage(c.url);
        p.browser->opened.clear();
        p.browser->starts = c.starts;
        p.chosen = c.hasBrowser ? p.browser : nullptr;
        Log().NewLines();
        ASSERT_TRUE(p.page.Click("openCheckPageButton"));
        EXPECT_EQ(p.browser->opened.size(), c.attempts);
        EXPECT_TRUE(p.Label("warningPopup")->isVisible());
        EXPECT_EQ(p.Text("warningPopup"), c.warning);
        EXPECT_FALSE(p.Label("infoPopup")->isVisible());
        EXPECT_TRUE(p.page.Shows("openCheckPageButton")) << "the user may try again";
        EXPECT_TRUE(p.page.Shows("finishConfigureButton"));
        const std::vector<std::string> fresh = Log().NewLines();
        EXPECT_TRUE(std::any_of(fresh.begin(), fresh.end(), [](const std::string& line) {
            return line.find("Veridock::Branch::CheckPCScreen::SignCheck: unsuccessful") != std::string::npos;
        }));
    }
    // Once the page opens, the warning gives way to the word that it did.
    p.SetPage("https://sign.veridock.example/check");
    p.browser->starts = true;
    p.chosen = p.browser;
    ASSERT_TRUE(p.page.Click("openCheckPageButton"));
    EXPECT_FALSE(p.Label("warningPopup")->isVisible());
    EXPECT_TRUE(p.Label("infoPopup")->isVisible());
}

// The product runs elevated; the page opens in the signed-in user's session, through the desktop
// shell, never from this process. The chosen browser is a program of the emulated machine that
// writes its own token's elevation and what it was given. Without a desktop shell (a service
// session) nothing starts and the user is told to open the page by hand.
TEST(SignCheckStep, ThePageOpensInTheUsersSessionNeverElevated)
{
    VT::TestMachine machine;
    const fs::path program = machine.DriveC() / "Program Files/Google/Chrome/Application/chrome.exe";
    fs::create_directories(program.parent_path());
    fs::copy_file(VT::BuildDir() / "tests/shell/case_child", program, fs::copy_options::overwrite_existing);
    // Registered as a browser installer registers it, with the browser's own argument: where to write.
    const fs::path reg = machine.folder() / "chrome.reg";
    std::ofstream(reg)
        << "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Clients\\StartMenuInternet\\Google Chrome\\shell\\"
           "open\\command]\n"
           "@=\"\\\"C:\\\\Program Files\\\\Google\\\\Chrome\\\\Application\\\\chrome.exe\\\" token "
           "\\\"C:\\\\opened.txt\\\"\"\n";
    std::string output;
    ASSERT_EQ(VT::RunTool({VT::MachineTool().string(), "reg", "import", reg.string()}, &output, &output), 0) << output;
    std::shared_ptr<Core::WebBrowser> chrome = Veridock::Test::CoreServices().webBrowser();
    ASSERT_TRUE(chrome->Init(static_cast<int>(Core::WebBrowserType::Chrome)));

    SignCheckPage p;
    ASSERT_TRUE(p.CheckDone());
    p.screen->SetRedirectDelayForTests(10min);
    ASSERT_TRUE(p.page.Click("checkSign"));
    const std::string url = "https://sign.veridock.example/check?doc=1&user=ivan";
    p.SetPage(url);
    p.chosen = chrome;
    ASSERT_TRUE(p.page.Click("openCheckPageButton"));
    const fs::path opened = machine.DriveC() / "opened.txt";
    std::string text;
    WaitFor([&] { return !(text = ReadText(opened)).empty(); }, 20000);
    EXPECT_EQ(text, "limited\n" + url + "\n") << "the browser ran elevated or got other arguments";
    EXPECT_TRUE(p.Label("infoPopup")->isVisible());

    fs::remove(opened);
    WinShim::MachineFacts facts = VT::TestMachine::DefaultFacts();
    facts.desktopShell = false;
    std::string error;
    ASSERT_TRUE(WinShim::WriteFacts(machine.folder() / "machine.json", facts, error)) << error;
    Log().NewLines();
    ASSERT_TRUE(p.page.Click("openCheckPageButton"));
    EXPECT_EQ(p.Text("warningPopup"), "Не удалось запустить браузер. Откройте страницу проверки ЭП вручную:\n" + url);
    const std::string stage = "Veridock::Platform::WebBrowser::Open: \"\"" + url + "\"\": by \"Google Chrome\"";
    EXPECT_TRUE(HasRecord("ERROR", stage + ": not started: no desktop shell runs in the user's session "
                                           "(CoCreateInstance(CLSID_ShellWindows): 0x80040154); it is never started "
                                           "with this program's elevation"));
    QTest::qWait(1500);
    EXPECT_FALSE(fs::exists(opened)) << "started without a desktop shell";
}
