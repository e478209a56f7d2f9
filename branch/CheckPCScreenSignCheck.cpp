// The wizard page's third step: the certificates with a private key, and the check page opened in
// the chosen browser after a short wait or at once.
#include "branch/CheckPCScreen.h"

#include "branch/BrowserSelectionWidget.h"
#include "branch/CheckPCScreenForm.h"
#include "branch/CheckPCScreenTexts.h"
#include "branch/SignCheckWidget.h"
#include "qdependent/CoreConnector.h"
#include "qdependent/SignCheckPage.h"

#include "core/Configuration.h"
#include "core/Log.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Veridock::Branch {

using PageTexts::kSignCheckContext;

// A second press lands on whatever took the button's place; the table takes only the first one.
void CheckPCScreen::onCheckSignButtonClicked()
{
    Handle(PageEvent::CheckSignClicked);
}

void CheckPCScreen::StartSignCheck(const PageReport&)
{
    Core::LogStage(kSignCheckContext, Core::StageStart, true);
    connector->FindCerts();
    // The step begins without the messages of the one before.
    infoPopup->hide();
    warningPopup->hide();
    form->headerDescriptionLabel->setText(
        QStringLiteral("Для проверки корректности установки сертификата ЭП и выполнения\nтестового подписания "
                       "документа вы будете перенаправлены на страницу\nв браузере через 7 секунд"));
    signCheck = new SignCheckWidget(form->signCheckFrame);
    form->signCheckFrameLayout->addWidget(signCheck);
    FollowReadingOrder();
    // The user may leave from here, or open the page at once instead of waiting.
    Core::Log(kSignCheckContext + ": the page opens in " + std::to_string(redirectTimer->interval() / 1000) + " s",
              Core::LogLevel::Trace, true);
    redirectTimer->start();
}

void CheckPCScreen::onCertsFound(QDependent::MetaTypes::Certs certs)
{
    PageReport report;
    report.certs = std::move(certs);
    Handle(PageEvent::CertsFound, report);
}

void CheckPCScreen::ShowCerts(const PageReport& report)
{
    const QDependent::MetaTypes::Certs& certs = report.certs;
    std::string found;
    for (const auto& cert : certs)
        if (cert)
            found += (found.empty() ? ": \"" : ", \"") + cert->name() + "\" (" + cert->keyContainer() + ")";
    // Holders' names and containers are personal data: the collector gets the count only.
    const std::string counted = kSignCheckContext + ": " + std::to_string(certs.size()) + " certs with a private key";
    Core::LogWithRemoteText(counted + found, counted, certs.empty() ? Core::LogLevel::Warn : Core::LogLevel::Trace);
    signCheck->ShowCerts(certs);
    FollowReadingOrder();
}

void CheckPCScreen::onOpenCheckPageButtonClicked()
{
    Handle(PageEvent::OpenCheckPageClicked);
}

void CheckPCScreen::OpenCheckPageNow(const PageReport& report)
{
    redirectTimer->stop();
    OpenCheckPage(report);
}

void CheckPCScreen::OpenCheckPage(const PageReport&)
{
    const std::shared_ptr<Core::Configuration> configuration = connector->GetCfg();
    const std::string url = configuration ? configuration->browserCheckSignUrl() : std::string();
    using QDependent::SignCheckPage::Result;
    const Result result = QDependent::SignCheckPage::Open(url);
    const QString address = QString::fromStdString(url);
    switch (result) {
    case Result::Opened: {
        warningPopup->hide();
        // The wait the description announced is over.
        form->headerDescriptionLabel->setText(
            QStringLiteral("Для проверки корректности установки сертификата ЭП и выполнения\nтестового подписания "
                           "документа перейдите на страницу проверки\nв браузере"));
        const QString browser = browserSelection->SelectedName();
        ShowInfo((browser.isEmpty() ? QStringLiteral("Страница проверки ЭП открыта в браузере.")
                                    : QStringLiteral("Страница проверки ЭП открыта в браузере %1.").arg(browser)) +
                 QStringLiteral("\nЕсли она не появилась, нажмите «Открыть страницу проверки»."));
        Core::LogStage(kSignCheckContext, Core::StageSuccessful, true);
        return;
    }
    case Result::NoAddress:
        ShowWarning(QStringLiteral("Не удалось открыть страницу проверки ЭП: сервер настроек не сообщил её адрес."));
        break;
    case Result::BadAddress:
        ShowWarning(QStringLiteral("Не удалось открыть страницу проверки ЭП: её адрес в настройках неверен."));
        break;
    case Result::NoBrowser:
        ShowWarning(QStringLiteral("Браузер не выбран. Откройте страницу проверки ЭП в браузере вручную:\n") + address);
        break;
    case Result::BrowserFailed:
        ShowWarning(QStringLiteral("Не удалось запустить браузер. Откройте страницу проверки ЭП вручную:\n") + address);
        break;
    }
    infoPopup->hide();
    Core::LogStage(kSignCheckContext, Core::StageUnsuccessful, true);
}

std::chrono::milliseconds CheckPCScreen::CurrentRedirectDelay() const
{
    return std::chrono::milliseconds(redirectTimer->interval());
}

void CheckPCScreen::SetRedirectDelayForTests(std::chrono::milliseconds delay)
{
    redirectTimer->setInterval(delay);
}

} // namespace Veridock::Branch
