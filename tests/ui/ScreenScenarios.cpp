#include "ScreenScenarios.h"

#include "branch/CheckPCScreen.h"
#include "branch/SignCheckWidget.h"

namespace Veridock::Test {

namespace {

const char* const kReady = "Компьютер готов к настройке рабочего места";
const char* const kSettingUp = "Выполняется настройка ПК...\nПожалуйста, не закрывайте окно программы до завершения "
                               "настройки,\nт.к. это может привести к ошибкам в работе компьютера";
const char* const kConfigured = "Компьютер настроен для работы с Крипто ПРО CSP.\nВы можете завершить настройку ПК.";
const char* const kNoConnection = "Установите соединение с Интернетом и запустите проверку заново";
const char* const kStopping = "Настройка ПК будет остановлена после выполнения текущей операции";
const char* const kChangePending = "После завершения текущей операции вы сможете выбрать новый\nкриптопровайдер";
const char* const kConnection = "Соединение с интернетом";
const char* const kDrivers = "Драйверы Рутокен";
const char* const kCsp = "КриптоПро CSP";

bool Checked(const PageDriver& page)
{
    return page.Click("startCheckingButton") && WaitFor([&] { return page.Shows("startConfigureButton"); });
}

bool SettingUp(const PageDriver& page)
{
    if (!Checked(page))
        return false;
    page.harness.install.Close();
    if (!page.Click("startConfigureButton") || !WaitFor([&] { return page.harness.install.Waiting() == 1; }))
        return false;
    // The reports of the packages before the waiting one are still on their way.
    QTest::qWait(100);
    return true;
}

// Every package present, the check done, and the signature check taken once its own search for
// certificates (on the test's machine, which holds none) has answered.
bool SignCheck(const PageDriver& page)
{
    if (!page.Click("startCheckingButton") || !WaitFor([&] { return page.Shows("checkSign"); }))
        return false;
    // A picture of the step is taken long before the page would open; a slow run must not open it.
    auto* screen = page.root->findChild<Branch::CheckPCScreen*>();
    screen->SetRedirectDelayForTests(std::chrono::minutes(10));
    if (!page.Click("checkSign"))
        return false;
    return WaitFor([&] {
        auto* certs = page.root->findChild<Branch::SignCheckWidget*>();
        return certs && !certs->Searching();
    });
}

} // namespace

QDependent::MetaTypes::Certs SampleCerts()
{
    return {std::make_shared<SampleCert>("Иванов Иван Иванович", "Тестовый УЦ Веридок", "31.12.2027",
                                         "\\\\.\\Virtual PCD 00 00\\3F2A9C71"),
            std::make_shared<SampleCert>("ООО «Ромашка»", "Тестовый УЦ Веридок", "1.3.2027", "le-romashka-2026")};
}

void AddKitOnePackages(ScreenHarness& harness, bool allPresent)
{
    harness.Add("CryptoProCSP", "КриптоПро CSP", true);
    harness.Add("CryptoProCadesPlugin", "КриптоПро ЭЦП Browser plug-in", true);
    harness.Add("RutokenDrivers", "Драйверы Рутокен", allPresent);
}

const std::set<QString>& BottomButtons()
{
    static const std::set<QString> buttons = {"checkSign",
                                              "openCheckPageButton",
                                              "continueConfigureButton",
                                              "stopConfigureButton",
                                              "restartCheckingButton",
                                              "finishConfigureButton",
                                              "startConfigureButton",
                                              "startCheckingButton"};
    return buttons;
}

const std::vector<Scenario>& ButtonTableScenarios()
{
    static const std::vector<Scenario> scenarios = {
        {"window-1-kit-selection",
         true,
         false,
         [](const PageDriver&) { return true; },
         {"startCheckingButton"},
         nullptr,
         nullptr,
         {1, 0, 0},
         {}},
        {"window-2-check-running",
         true,
         false,
         [](const PageDriver& page) {
             page.harness.detection.Close();
             return page.Click("startCheckingButton") && WaitFor([&] { return page.harness.detection.Waiting() == 1; });
         },
         {},
         nullptr,
         nullptr,
         {1, 0, 0},
         {{kConnection, "Нашли Соединение с интернетом"}, {kCsp, kCsp}, {kDrivers, kDrivers}}},
        {"window-3-no-configuration",
         false,
         false,
         [](const PageDriver& page) {
             return page.Click("startCheckingButton") && WaitFor([&] { return page.Shows("restartCheckingButton"); });
         },
         {"restartCheckingButton"},
         nullptr,
         kNoConnection,
         {1, 0, 0},
         {{kConnection, "Не нашли Соединение с интернетом"}}},
        {"window-4-check-done",
         true,
         false,
         Checked,
         {"startConfigureButton"},
         kReady,
         nullptr,
         {1, 0, 0},
         {{kCsp, "Нашли КриптоПро CSP"}, {kDrivers, "Не нашли Драйверы Рутокен"}}},
        {"window-5-setup-running",
         true,
         false,
         SettingUp,
         {"stopConfigureButton", "restartCheckingButton"},
         kSettingUp,
         nullptr,
         {2, 1, 0},
         {{kCsp, "Нашли КриптоПро CSP"}, {kDrivers, kDrivers}, {"Корневые сертификаты", "Корневые сертификаты"}}},
        {"window-6-setup-stopped",
         true,
         false,
         [](const PageDriver& page) { return SettingUp(page) && page.Click("stopConfigureButton"); },
         {"continueConfigureButton", "restartCheckingButton"},
         kSettingUp,
         kStopping,
         {2, 1, 0},
         {}},
        {"window-7-setup-resumed",
         true,
         false,
         [](const PageDriver& page) {
             return SettingUp(page) && page.Click("stopConfigureButton") && page.Click("continueConfigureButton");
         },
         {"stopConfigureButton", "restartCheckingButton"},
         kSettingUp,
         kStopping,
         {2, 1, 0},
         {}},
        {"window-8-check-restarted-during-setup",
         true,
         false,
         [](const PageDriver& page) {
             if (!SettingUp(page))
                 return false;
             page.harness.detection.Close();
             if (!page.Click("restartCheckingButton"))
                 return false;
             page.harness.install.Open();
             return WaitFor([&] { return page.harness.detection.Waiting() == 1; });
         },
         {},
         nullptr,
         nullptr,
         {1, 0, 0},
         {{kCsp, kCsp}, {kDrivers, kDrivers}}},
        {"window-9-setup-finished",
         true,
         false,
         [](const PageDriver& page) {
             if (!SettingUp(page))
                 return false;
             page.harness.install.Open();
             return WaitFor([&] { return page.Shows("finishConfigureButton"); });
         },
         {"checkSign", "finishConfigureButton"},
         kConfigured,
         nullptr,
         {2, 2, 0},
         {{kDrivers, "Установили Драйверы Рутокен"}}},
        {"window-10-everything-present",
         true,
         true,
         [](const PageDriver& page) {
             return page.Click("startCheckingButton") && WaitFor([&] { return page.Shows("finishConfigureButton"); });
         },
         {"checkSign", "finishConfigureButton"},
         kConfigured,
         nullptr,
         {2, 2, 0},
         {{kDrivers, "Нашли Драйверы Рутокен"}}},
        {"window-11-change-pending",
         true,
         false,
         [](const PageDriver& page) { return SettingUp(page) && page.Click("changeKitButton"); },
         {"restartCheckingButton"},
         kSettingUp,
         kChangePending,
         {2, 1, 0},
         {}},
        {"window-12-back-to-kit-selection",
         true,
         false,
         [](const PageDriver& page) { return Checked(page) && page.Click("changeKitButton"); },
         {"startCheckingButton"},
         nullptr,
         nullptr,
         {1, 0, 0},
         {}},
        {"window-13-signature-check-no-certificates",
         true,
         true,
         SignCheck,
         {"openCheckPageButton", "finishConfigureButton"},
         nullptr,
         nullptr,
         {2, 2, 1},
         {}},
        {"window-14-signature-check-certificates",
         true,
         true,
         [](const PageDriver& page) {
             if (!SignCheck(page))
                 return false;
             emit page.harness.connector->CertsFound(SampleCerts());
             return true;
         },
         {"openCheckPageButton", "finishConfigureButton"},
         nullptr,
         nullptr,
         {2, 2, 1},
         {}},
    };
    return scenarios;
}

} // namespace Veridock::Test
