// The signature-check step through the real application and window: kit 0 already on a fresh
// emulated machine, Microsoft Edge chosen over the default Google Chrome, and the certificate search
// against the real PC/SC service. VERIDOCK_E2E_CARD=1 puts a certificate with its key on a virtual
// card; without it the machine holds only a certificate without a key, and no reader.
#include "PcscService.h"
#include "TestMachine.h"
#include "app/Composition.h"

#include "qdependent/Application.h"
#include "qdependent/RemoteLogSender.h"

#include "support/CertFixtures.h"
#include "support/DevServerProcess.h"
#include "support/TempDir.h"

#include "WizardDriver.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace Veridock;
using namespace Veridock::WizardDriver;
using Test::BuildDir;
using Test::MachineTool;
using Test::RunTool;
using Test::SourceDir;
namespace fs = std::filesystem;
namespace VT = Veridock::Test;

namespace {

int g_argc = 1;
char g_name[] = "veridock";
char* g_argv[] = {g_name, nullptr};

const std::string Reader = "Virtual PCD 00 00";

std::string Text(QWidget* root, const char* name)
{
    auto* label = Find<QLabel>(root, name);
    return label ? label->text().toStdString() : std::string();
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// What the browser stand-in behind a registered browser's command was started with.
fs::path Launches(const fs::path& machine, const std::string& folder, const std::string& program)
{
    return machine / "drive_c/Program Files" / folder / "Application" / (program + ".exe.launches");
}

std::string Installed()
{
    std::string output;
    RunTool({MachineTool().string(), "installed"}, &output);
    return output;
}

} // namespace

TEST(EndToEnd, SignatureCheckListsTheCertificatesAndOpensThePageInTheChosenBrowser)
{
    const bool withCard = std::getenv("VERIDOCK_E2E_CARD") != nullptr;
    SCOPED_TRACE(withCard ? "a certificate on a card" : "no certificate");

    // Every package present still takes the set-up, which puts the configuration's root
    // certificate in the store: the server must have one to give.
    VT::TempDir files;
    fs::create_directories(files.path() / "roots");
    ASSERT_EQ(RunTool({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj",
                       "/CN=Veridock Demo CA", "-keyout", (files.path() / "root.key").string(), "-outform", "DER",
                       "-out", (files.path() / "roots/veridock-demo-root.cer").string()}),
              0);
    VT::DevServerProcess server({"--config", (SourceDir() / "tests/fixtures/config/demo-config.json").string(),
                                 "--files", files.path().string()});
    setenv("VERIDOCK_CA_FILE", server.caFile().c_str(), 1);
    setenv("VERIDOCK_CONFIG_HOST", server.hostPort().c_str(), 1);
    setenv("VERIDOCK_LOG_HOST", server.hostPort().c_str(), 1);

    VT::TempDir machine;
    setenv("VERIDOCK_MACHINE", machine.path().c_str(), 1);
    ASSERT_EQ(RunTool({MachineTool().string(), "init", "--browser", "Google Chrome", "--browser", "Microsoft Edge",
                       "--default-browser", "ChromeHTML"}),
              0);
    // Kit 0 is on the machine already, so the check goes on to the set-up's configuring steps and
    // then offers the signature check.
    const fs::path fixtures = BuildDir() / "tests/fixtures/packages";
    ASSERT_EQ(RunTool({MachineTool().string(), "install", (fixtures / "cryptopro-csp.msi").string()}), 0);
    ASSERT_EQ(RunTool({MachineTool().string(), "install", (fixtures / "cadesplugin.msi").string()}), 0);
    ASSERT_EQ(RunTool({"/bin/sh", (fixtures / "toolbox-setup.exe").string(), "/child=0"}), 0);
    ASSERT_TRUE(WaitFor([] { return Installed().find("Tavrel ToolBox") != std::string::npos; }, 20000));

    // A certificate without a key in the user's store is never listed; the card's one, with its
    // key, is.
    VT::TempDir inputs;
    auto make = [&](const std::string& name, unsigned char serial, VT::MadeCert& out) {
        VT::CertSpec spec;
        spec.subject = {{"CN", name}};
        spec.serial = {serial, 0x01};
        spec.notAfter = "20281231235900Z";
        spec.keyType = "EC";
        std::string reason;
        ASSERT_TRUE(VT::MakeCert(spec, out, reason)) << reason;
        VT::WriteFile(inputs / (name + ".pem"), out.certPem);
        VT::WriteFile(inputs / (name + ".key"), out.keyPem);
    };
    VT::MadeCert keyless, onCard;
    make("Без ключа", 0x21, keyless);
    ASSERT_EQ(RunTool({MachineTool().string(), "cert-add", "My", (inputs / "Без ключа.pem").string()}), 0);
    std::unique_ptr<VT::PcscService> service;
    std::unique_ptr<VT::VirtualCard> card;
    std::string container;
    if (withCard) {
        make("Иванов Иван", 0x42, onCard);
        ASSERT_EQ(RunTool({MachineTool().string(), "card-add", Reader, (inputs / "Иванов Иван.pem").string(), "--key",
                           (inputs / "Иванов Иван.key").string()},
                          &container),
                  0);
        while (!container.empty() && (container.back() == '\n' || container.back() == '\r'))
            container.pop_back();
        service = std::make_unique<VT::PcscService>();
        card = std::make_unique<VT::VirtualCard>(0, Reader);
    }

    const QDependent::Services services = App::PlatformServices();
    QDependent::Application application(g_argc, g_argv, services, App::WindowMaker(services));
    ASSERT_EQ(application.Init(), 0);
    QWidget* window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = TopLevel(QStringLiteral("MainWindow"))) != nullptr; }, 5000));

    // Kit 0 is CryptoPro without token drivers; Edge is chosen in place of the default browser.
    ASSERT_TRUE(Click(window, "option0"));
    ASSERT_TRUE(Click(window, "browser4"));
    ASSERT_TRUE(Click(window, "startCheckingButton"));
    ASSERT_TRUE(WaitFor([&] { return Visible(window, "checkSign"); }, 60000)) << "no signature check offered";
    EXPECT_TRUE(Visible(window, "finishConfigureButton"));

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Click(window, "checkSign"));
    EXPECT_NE(Text(window, "headerTitleLabel").find("Шаг 3/3: Проверка ЭП"), std::string::npos);
    EXPECT_TRUE(Visible(window, "stepFrame2")) << "the indicator shows the third step";
    EXPECT_TRUE(Visible(window, "finishConfigureButton"));
    auto* certs = Find<QWidget>(window, "signCheck");
    ASSERT_NE(certs, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Text(window, "certsStatusLabel").rfind("Ищем", 0) != 0; }, 30000));
    const QList<QWidget*> cards = certs->findChildren<QWidget*>(QStringLiteral("certCard"));
    if (withCard) {
        EXPECT_EQ(Text(window, "certsStatusLabel"), "Найдены сертификаты с закрытым ключом: 1");
        ASSERT_EQ(cards.size(), 1);
        EXPECT_EQ(Text(cards[0], "subjectLabel"), "Иванов Иван");
        EXPECT_EQ(Text(cards[0], "issuerLabel"), "Издатель: Иванов Иван");
        EXPECT_EQ(Text(cards[0], "validToLabel"), "Действителен до: 31.12.2028");
        EXPECT_EQ(Text(cards[0], "keyLabel"), "Ключ: носитель «" + Reader + "», контейнер «" + container + "»");
    } else {
        EXPECT_EQ(Text(window, "certsStatusLabel"), "Сертификаты с закрытым ключом не найдены");
        EXPECT_TRUE(Visible(window, "noCertsHintLabel"));
        EXPECT_TRUE(cards.isEmpty());
    }

    // The page opens after the seven seconds the page announces, in Edge only.
    const fs::path edge = Launches(machine.path(), "Microsoft Edge", "microsoftedge");
    const fs::path chrome = Launches(machine.path(), "Google Chrome", "googlechrome");
    const std::string page = "https://" + server.hostPort() + "/files/check/sign.html";
    if (clock.elapsed() < 6000) {
        QTest::qWait(static_cast<int>(6000 - clock.elapsed()));
        EXPECT_FALSE(fs::exists(edge)) << "opened before the seven seconds";
    }
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(edge).empty(); }, 15000)) << "the page was not opened";
    EXPECT_GE(clock.elapsed(), 7000);
    EXPECT_TRUE(WaitFor([&] { return ReadFile(edge) == "[" + page + "]\n"; }, 5000)) << ReadFile(edge);
    EXPECT_FALSE(fs::exists(chrome)) << "the default browser was not the chosen one";
    EXPECT_NE(Text(window, "infoPopup").find("Microsoft Edge"), std::string::npos);

    // Once more by the button; the wizard can still be finished.
    ASSERT_TRUE(Click(window, "openCheckPageButton"));
    // The browser is a process of its own; its record comes when it has started.
    const std::string twice = "[" + page + "]\n[" + page + "]\n";
    EXPECT_TRUE(WaitFor([&] { return ReadFile(edge) == twice; }, 10000)) << ReadFile(edge);
    EXPECT_TRUE(Visible(window, "finishConfigureButton"));

    std::string logText;
    for (const auto& file : fs::recursive_directory_iterator(machine.path()))
        if (file.path().parent_path().filename() == "Logs")
            logText += ReadFile(file.path());
    for (const std::string& record :
         {std::string("Veridock::Branch::CheckPCScreen::SignCheck: start"),
          std::string("Veridock::Branch::CheckPCScreen::SignCheck: the page opens in 7 s"),
          "Veridock::Platform::WebBrowser::Open: \"\"" + page + "\"\": by \"Microsoft Edge\": successful",
          std::string("Veridock::Branch::CheckPCScreen::SignCheck: successful"),
          withCard
              ? "Veridock::Branch::CheckPCScreen::SignCheck: 1 certs with a private key: \"Иванов Иван\" (\\\\.\\" +
                    Reader + "\\" + container + ")"
              : std::string("Veridock::Branch::CheckPCScreen::SignCheck: 0 certs with a private key")})
        EXPECT_NE(logText.find(record), std::string::npos) << record;

    // The collector gets the number of certificates found, never a holder's name or a key's container.
    const std::string counted = std::string("Veridock::Branch::CheckPCScreen::SignCheck: ") + (withCard ? "1" : "0") +
                                " certs with a private key\n";
    std::string posted;
    WaitFor(
        [&] {
            posted.clear();
            for (const std::string& line : server.LogLines())
                posted += line + "\n";
            return posted.find(counted) != std::string::npos;
        },
        20000);
    EXPECT_NE(posted.find(counted), std::string::npos) << posted;
    EXPECT_EQ(posted.find("Иванов"), std::string::npos)
        << posted.substr(posted.rfind('\n', posted.find("Иванов")) + 1, 400);
    if (withCard)
        EXPECT_EQ(posted.find(container), std::string::npos);
    QDependent::EnableRemoteLog(false);
}
