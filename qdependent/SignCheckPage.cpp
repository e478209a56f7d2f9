#include "qdependent/SignCheckPage.h"

#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/WebBrowser.h"

#include <QString>
#include <QUrl>

namespace Veridock::QDependent::SignCheckPage {

namespace {

const std::string Context = "Veridock::QDependent::SignCheckPage::Open";

void Error(const std::string& text)
{
    Core::Log(Context + ": " + text, Core::LogLevel::Error, true);
}

} // namespace

std::string BrowserArgument(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return {};
    const QByteArray encoded = parsed.toEncoded(QUrl::FullyEncoded);
    for (const char c : encoded) {
        if (c <= ' ' || c == '"' || c == 0x7F)
            return {};
    }
    return "\"" + encoded.toStdString() + "\"";
}

Result Open(const std::string& url)
{
    if (url.empty()) {
        Error("the configuration names no page (browserCheckSignUrl)");
        return Result::NoAddress;
    }
    const std::string argument = BrowserArgument(url);
    if (argument.empty()) {
        Error("\"" + url + "\": not an http or https address, not opened");
        return Result::BadAddress;
    }
    const std::shared_ptr<Core::WebBrowser> browser = Core::GlobalSettings::Instance().defaultBrowser();
    if (!browser) {
        Error("\"" + url + "\": no browser chosen");
        return Result::NoBrowser;
    }
    // The browser writes the records of its start, and of its failure.
    return browser->Open(argument) ? Result::Opened : Result::BrowserFailed;
}

} // namespace Veridock::QDependent::SignCheckPage
